#include <QAction>
#include <QDir>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <memory>

#include "WindowFixture.h"
#include "app/CleanExpiredCommand.h"
#include "app/MainWindow.h"
#include "app/StatusProgress.h"
#include "app/Workbench.h"
#include "browser/RecordListModel.h"
#include "common/Clock.h"
#include "editing/PrivacySettings.h"
#include "editing/ValueListFiles.h"
#include "records/RecordColumns.h"

// "清理过期信息…" as the user starts it from the 查看状态 menu on the embedded
// file: what it says when no period is set, the question that counts the
// records by 主体, nothing done on Cancel, and the records cleaned on OK with
// the list showing it.
class TestCleanExpiredCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void placedAfterTheRecycleBin();
    void periodOffSaysSo();
    void questionCountsByEntity_data();
    void questionCountsByEntity();

private:
    // Opens the program with the period saved before, as a user who set it.
    void openWith(int months);
    // Runs the command and waits until it has said its last word.
    void runCommand();

    std::unique_ptr<WindowFixture> m_fx;
};

void TestCleanExpiredCommand::init()
{
    Clock::pin(QDateTime(QDate(2025, 6, 15), QTime(9, 0)));
    m_fx = std::make_unique<WindowFixture>();
    QVERIFY2(m_fx->data().isValid(), qPrintable(m_fx->data().errorText()));
    TestDatabase& data = m_fx->data();
    QVERIFY(data.add("2022-01-10", "甲公司", "小王", "张旧一", "13900000001", "老李", "是", "旧备注一", "否") > 0);
    QVERIFY(data.add("2021-03-02", "甲公司", "小王", "张旧二", "13900000002", "老李", "否", "旧备注二", "是") > 0);
    QVERIFY(data.add("2022-11-30", "乙公司", "小赵", "李旧三", "13900000003", "老周", "是", "", "否") > 0);
    QVERIFY(data.add("2025-06-01", "乙公司", "小赵", "王新四", "13900000004", "老周", "否", "新备注", "否") > 0);
}

void TestCleanExpiredCommand::cleanup()
{
    m_fx.reset();
    Clock::unpin();
}

void TestCleanExpiredCommand::openWith(int months)
{
    PrivacySettings settings;
    settings.retentionMonths = months;
    ValueListFiles files(m_fx->data().programDir());
    QVERIFY(settings.write(files));
    QVERIFY(m_fx->open());
    QVERIFY(m_fx->waitIdle());
    QCOMPARE(m_fx->workbench().privacySettings().retentionMonths, months);
}

void TestCleanExpiredCommand::runCommand()
{
    bool finished = false;
    connect(&m_fx->workbench().cleanExpired(), &CleanExpiredCommand::finished, this, [&finished] { finished = true; },
            Qt::SingleShotConnection);
    m_fx->window().cleanExpiredAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(finished, 15000);
    QVERIFY(m_fx->waitIdle());
}

void TestCleanExpiredCommand::placedAfterTheRecycleBin()
{
    openWith(0);
    MainWindow& window = m_fx->window();
    const QList<QAction*> entries = window.statusMenu()->actions();
    // After every window before it; entries appended later may follow.
    QCOMPARE(entries.indexOf(window.cleanExpiredAction()), entries.indexOf(window.recycleBinAction()) + 1);
    QCOMPARE(window.cleanExpiredAction()->text(), QStringLiteral("清理过期信息…"));
    QVERIFY(window.cleanExpiredAction()->isEnabled());
}

void TestCleanExpiredCommand::periodOffSaysSo()
{
    openWith(0);
    runCommand();
    QCOMPARE(m_fx->prompts().shown().size(), 1);
    QCOMPARE(m_fx->prompts().shown().first().kind, ScriptedPrompts::Kind::Notice);
    QVERIFY(m_fx->prompts().shown().first().text.contains(QStringLiteral("尚未设置保留期限")));
    QCOMPARE(m_fx->data().count(QStringLiteral("yps = ?"), {QStringLiteral("（已清理）")}), 0);
}

void TestCleanExpiredCommand::questionCountsByEntity_data()
{
    QTest::addColumn<bool>("agree");
    QTest::newRow("cancel leaves every record") << false;
    QTest::newRow("OK cleans the expired ones") << true;
}

void TestCleanExpiredCommand::questionCountsByEntity()
{
    QFETCH(bool, agree);
    // 24 months before 2025-06-15: the three records of 2021 and 2022 are past it.
    openWith(24);
    m_fx->prompts().queueAnswer(agree);
    runCommand();
    const QList<ScriptedPrompts::Shown>& shown = m_fx->prompts().shown();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.first().kind, ScriptedPrompts::Kind::Question);
    const QString question = shown.first().text;
    QVERIFY2(question.contains(QStringLiteral("日期早于 2023-06-15 的记录共 3 条")), qPrintable(question));
    QVERIFY2(question.contains(QStringLiteral("甲公司：2 条，最早 2021-03-02")), qPrintable(question));
    QVERIFY2(question.contains(QStringLiteral("乙公司：1 条，最早 2022-11-30")), qPrintable(question));
    // The oldest entity first.
    QVERIFY(question.indexOf(QStringLiteral("甲公司")) < question.indexOf(QStringLiteral("乙公司")));

    TestDatabase& data = m_fx->data();
    QCOMPARE(data.count(QStringLiteral("yps = ?"), {QStringLiteral("（已清理）")}), agree ? 3 : 0);
    QCOMPARE(data.count(QStringLiteral("yps = ?"), {QStringLiteral("王新四")}), 1);
    QCOMPARE(data.count(QStringLiteral("tel = '' and bs = ''")), agree ? 3 : 0);
    QCOMPARE(shown.size(), agree ? 2 : 1);
    if (!agree)
        return;
    QCOMPARE(shown.last().kind, ScriptedPrompts::Kind::Notice);
    QVERIFY2(shown.last().text.contains(QStringLiteral("已清理 3 条过期记录")), qPrintable(shown.last().text));
    // The list shows what the file holds now; the progress is gone.
    QVERIFY(!m_fx->window().statusProgress()->importBar()->isVisible());
    RecordListModel* model = m_fx->window().recordModel();
    int cleanedRows = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        cleanedRows += model->data(model->index(row, RecordColumns::Yps), Qt::DisplayRole).toString() == QStringLiteral("（已清理）");
    QCOMPARE(cleanedRows, 3);
    QVERIFY(m_fx->window().cleanExpiredAction()->isEnabled());
}

QTEST_MAIN(TestCleanExpiredCommand)
#include "tst_CleanExpiredCommand.moc"
