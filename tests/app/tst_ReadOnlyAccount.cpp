#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "ModalWindow.h"
#include "PgTestServer.h"
#include "ScriptedPrompts.h"
#include "TeamSql.h"
#include "WindowFixture.h"
#include "app/DaySheetDialog.h"
#include "app/HistoryWindow.h"
#include "app/MainWindow.h"
#include "app/CleanExpiredCommand.h"
#include "app/PersonDataWindow.h"
#include "app/PrivacyWindow.h"
#include "app/RecycleBinWindow.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "records/RecordColumns.h"
#include "browser/RecordListModel.h"
#include "common/Clock.h"
#include "editing/PrivacySettings.h"
#include "editing/RecordEditor.h"
#include "editing/ValueListTable.h"
#include "records/RecycleBin.h"
#include "outreach/InvitationTemplateWindow.h"
#include "store/RecordStore.h"
#include "store/TeamDatabase.h"

// A team database set up by the README's SQL as printed, and the program of
// each kind of login on it: a read-only account opens and follows colleagues
// with every writing command disabled and says so; a recruiter's program is as
// it always was; the team's privacy settings are everybody's to read.
class TestReadOnlyAccount : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void commandsOfEachRole_data();
    void commandsOfEachRole();
    void personErasedByAdministratorsOnly_data();
    void personErasedByAdministratorsOnly();
    void viewerOpensRecordsWithoutSaving();
    void viewerMarksNoArrival();
    void viewerReadsTheHistoryWithoutRestoring();
    void viewerFollowsColleagues();
    void binOfEachRole_data();
    void binOfEachRole();
    void templatesSavedByWritersOnly_data();
    void templatesSavedByWritersOnly();
    void daySheetFollowsTheTeamsSettings();
    void viewerSeesTheTeamsSettings_data();
    void viewerSeesTheTeamsSettings();
    void cleaningForAdministratorsOnly_data();
    void cleaningForAdministratorsOnly();

private:
    bool startAs(const QString& login);

    std::unique_ptr<PgTestServer> m_server;
    RecordStore m_owner;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RecordStore> m_db;
    ScriptedPrompts m_prompts;
    std::unique_ptr<WindowFixture> m_program;
};

void TestReadOnlyAccount::initTestCase()
{
    m_server = std::make_unique<PgTestServer>();
    QVERIFY2(m_server->isValid(), qPrintable(m_server->errorText()));
    RecordStore cluster;
    QVERIFY(cluster.openServer(m_server->connectionString()));
    QVERIFY(cluster.execute(QStringLiteral("create database tarsin")));
    QVERIFY(m_owner.openServer(m_server->connectionString(QStringLiteral("tarsin"))));
    const QString failed = TeamSql::runScript(m_owner);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QVERIFY(m_owner.execute(QStringLiteral("create role lisi login in role tarsin_viewer")));
    QVERIFY(m_owner.execute(QStringLiteral("create role zhangsan login in role tarsin_team")));
    QVERIFY(m_owner.execute(QStringLiteral("create role wangwu login in role tarsin_admin")));
}

void TestReadOnlyAccount::init()
{
    Clock::pin(QDateTime(QDate(2024, 3, 5), QTime(8, 0)));
    QVERIFY(m_owner.execute(QStringLiteral("delete from main_qvzt_com")));
    QVERIFY(m_owner.execute(QStringLiteral("delete from tarsin_value_lists")));
    QVERIFY(
        m_owner.execute(QStringLiteral("insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
                                       "values ('2024-03-05 10:00', '甲公司', '小王', '张三', '13957218000', "
                                       "'老李', '否', '', '否')")));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("date")));
    m_db = std::make_unique<RecordStore>();
}

void TestReadOnlyAccount::cleanup()
{
    m_program.reset();
    m_db.reset();
    m_dir.reset();
    m_prompts.reset();
    Clock::unpin();
}

bool TestReadOnlyAccount::startAs(const QString& login)
{
    QFile config(TeamDatabase::configPath(m_dir->path()));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write((m_server->connectionString(QStringLiteral("tarsin")) + QStringLiteral(" user=") + login).toUtf8());
    config.close();
    m_program = std::make_unique<WindowFixture>(*m_db, m_prompts, m_dir->path());
    return m_program->open() && m_program->waitIdle() && m_program->window().recordModel()->rowCount() == 1;
}

void TestReadOnlyAccount::commandsOfEachRole_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("writes");
    QTest::newRow("viewer") << "lisi" << false;
    QTest::newRow("recruiter") << "zhangsan" << true;
}

void TestReadOnlyAccount::commandsOfEachRole()
{
    QFETCH(QString, login);
    QFETCH(bool, writes);
    QVERIFY(startAs(login));
    MainWindow& window = m_program->window();
    QCOMPARE(m_program->workbench().accountRights().writesRecords, writes);
    for (int button : {MainWindow::AddButton, MainWindow::DeleteButton})
        QCOMPARE(window.toolButton(button)->isEnabled(), writes);
    QCOMPARE(window.importAction()->isEnabled(), writes);
    QCOMPARE(window.importWorkbookAction()->isEnabled(), writes);
    QCOMPARE(window.previewImportAction()->isEnabled(), writes);
    QVERIFY(!window.undoImportAction()->isEnabled());
    // Reading commands stay for everyone.
    for (int button : {MainWindow::ChangeButton, MainWindow::ChartButton, MainWindow::BackupButton})
        QVERIFY(window.toolButton(button)->isEnabled());
    QVERIFY(window.exportViewAction()->isEnabled());
    QVERIFY(window.exportWorkbookAction()->isEnabled());
    // Said after the statistics line and in the tray's tooltip; no button tells it.
    const QString mark = RecordBrowser::readOnlyAccountText();
    QCOMPARE(mark, QStringLiteral("（只读账户）"));
    QCOMPARE(window.rightStatus()->text().endsWith(mark), !writes);
    // The statistics line itself stays in front.
    QVERIFY(!window.rightStatus()->text().startsWith(mark));
    QCOMPARE(window.tray()->toolTip().endsWith(QLatin1Char('\n') + mark), !writes);
    for (int button = 0; button < MainWindow::ButtonCount; ++button) {
        if (QToolButton* tool = window.toolButton(button))
            QVERIFY(!tool->toolTip().contains(mark));
    }

    // The Delete key on a selected row asks nothing of a viewer and deletes nothing.
    window.recordList()->selectRow(0);
    window.recordList()->setFocus();
    QTest::keyClick(window.recordList(), Qt::Key_Delete);
    QCOMPARE(m_prompts.shown().isEmpty(), !writes);
    StoreRows rows = m_owner.query(QStringLiteral("select count(*) as n from main_qvzt_com"));
    QVERIFY(rows.start() && rows.moveNext());
    QCOMPARE(rows.readText(u"n"), QStringLiteral("1"));
}

void TestReadOnlyAccount::personErasedByAdministratorsOnly_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("erases");
    QTest::newRow("viewer") << "lisi" << false;
    QTest::newRow("recruiter") << "zhangsan" << false;
    QTest::newRow("administrator") << "wangwu" << true;
}

// 查找此人 finds the person for every role; only an administrator may erase,
// the others read why in the window, and no button tells it by a tooltip.
void TestReadOnlyAccount::personErasedByAdministratorsOnly()
{
    QFETCH(QString, login);
    QFETCH(bool, erases);
    QVERIFY(startAs(login));
    bool checked = false;
    whenModal<PersonDataWindow>([&](PersonDataWindow* dialog) {
        dialog->nameBox()->setText(QStringLiteral("张三"));
        QSignalSpy presented(dialog, &PersonDataWindow::presented);
        dialog->findButton()->click();
        QVERIFY(presented.wait(15000));
        QCOMPARE(dialog->found().records.size(), 1);
        QVERIFY(dialog->exportButton()->isEnabled());
        QCOMPARE(dialog->eraseButton()->isEnabled(), erases);
        QCOMPARE(dialog->eraseReasonLabel()->isVisible(), !erases);
        QVERIFY(dialog->eraseButton()->toolTip().isEmpty());
        if (erases) {
            m_prompts.queueAnswer(true);
            dialog->eraseButton()->click();
            QVERIFY(presented.wait(15000));
            QCOMPARE(dialog->found().count(), 0);
        }
        checked = true;
    });
    m_program->window().personDataAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(checked, 15000);
    StoreRows left = m_owner.query(QStringLiteral("select count(*) from main_qvzt_com"));
    QVERIFY(left.moveNext());
    QCOMPARE(left.integerAt(0), erases ? 0 : 1);
}

void TestReadOnlyAccount::viewerOpensRecordsWithoutSaving()
{
    QVERIFY(startAs(QStringLiteral("lisi")));
    MainWindow& window = m_program->window();
    window.recordList()->selectRow(0);
    bool checked = false;
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        QVERIFY(editor->isReadOnly());
        auto* save = editor->findChild<QPushButton*>(QStringLiteral("按钮1"));
        QVERIFY(save && !save->isEnabled());
        for (const char* name : {"超级按钮1", "超级按钮2", "超级按钮3"})
            QVERIFY(!editor->findChild<QPushButton*>(QString::fromUtf8(name))->isEnabled());
        editor->save();
        QVERIFY(!editor->isSaving());
        checked = true;
    });
    window.triggerToolbarButton(MainWindow::ChangeButton);
    QTRY_VERIFY_WITH_TIMEOUT(checked, 15000);
    QCOMPARE(m_prompts.messages(), QStringList());
}

void TestReadOnlyAccount::viewerReadsTheHistoryWithoutRestoring()
{
    QVERIFY(startAs(QStringLiteral("lisi")));
    MainWindow& window = m_program->window();
    window.recordList()->selectionModel()->select(window.recordModel()->index(0, 1),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QStringList hows;
    bool checked = false;
    whenModal<HistoryWindow>([&](HistoryWindow* history) {
        QTRY_VERIFY(history->table()->rowCount() > 0);
        for (int row = 0; row < history->table()->rowCount(); ++row)
            hows << history->table()->item(row, HistoryWindow::How)->text();
        history->table()->selectRow(0);
        QVERIFY(!history->restoreButton()->isEnabled());
        history->restoreSelected();
        QVERIFY(!history->isBusy());
        checked = true;
    });
    window.historyAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(checked, 15000);
    // The owner's insert by hand, its nine fields.
    QCOMPARE(hows, QStringList(9, QStringLiteral("其他")));
    QCOMPARE(m_prompts.messages(), QStringList());
}

void TestReadOnlyAccount::viewerMarksNoArrival()
{
    QVERIFY(startAs(QStringLiteral("lisi")));
    bool checked = false;
    whenModal<DaySheetDialog>([&](DaySheetDialog* dialog) {
        QTRY_COMPARE(dialog->shownReads(), 1);
        QCOMPARE(dialog->interviewList()->rowCount(), 1);
        dialog->interviewList()->selectRow(0);
        QVERIFY(!dialog->markButton()->isEnabled());
        dialog->markSelected();
        QVERIFY(!dialog->isMarking());
        // Printing and the workbook read only.
        QVERIFY(dialog->printButton()->isEnabled());
        QVERIFY(dialog->workbookButton()->isEnabled());
        checked = true;
    });
    m_program->window().daySheetAction()->trigger();
    QVERIFY(checked);
}

void TestReadOnlyAccount::viewerFollowsColleagues()
{
    QVERIFY(startAs(QStringLiteral("lisi")));
    QVERIFY(m_owner.execute(QStringLiteral("insert into main_qvzt_com (addtime, yps) values ('2024-03-06', '李四')")));
    QTRY_COMPARE_WITH_TIMEOUT(m_program->window().recordModel()->rowCount(), 2, 15000);
    QVERIFY(m_program->window().rightStatus()->text().endsWith(RecordBrowser::readOnlyAccountText()));
}

void TestReadOnlyAccount::binOfEachRole_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("writes");
    QTest::newRow("viewer") << "lisi" << false;
    QTest::newRow("recruiter") << "zhangsan" << true;
}

// Everybody reads the bin; a read-only account restores nothing from it, and
// only the owner's side erases.
void TestReadOnlyAccount::binOfEachRole()
{
    QFETCH(QString, login);
    QFETCH(bool, writes);
    for (const RecycleBin::Entry& entry : RecycleBin::entries(m_owner))
        QVERIFY(RecycleBin::erase(m_owner, entry.change));
    QVERIFY(m_owner.execute(QStringLiteral("insert into main_qvzt_com (addtime, yps, tel) values "
                                           "('2024-03-06', '李四', '13957218001')")));
    QVERIFY(m_owner.execute(QStringLiteral("delete from main_qvzt_com where yps = '李四'")));
    QVERIFY(startAs(login));
    bool checked = false;
    whenModal<RecycleBinWindow>([&](RecycleBinWindow* bin) {
        QTRY_VERIFY(bin->isIdle());
        QCOMPARE(bin->table()->rowCount(), 1);
        QCOMPARE(bin->entries().value(0).record.yps, QStringLiteral("李四"));
        bin->table()->selectRow(0);
        QCOMPARE(bin->restoreButton()->isEnabled(), writes);
        QVERIFY(!bin->eraseButton()->isVisible());
        QVERIFY(!bin->eraseButton()->isEnabled());
        if (!writes) {
            // Asked anyway, it does nothing and says nothing.
            bin->restoreSelected();
            bin->eraseSelected();
            QVERIFY(bin->isIdle());
        }
        checked = true;
    });
    m_program->window().recycleBinAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(checked, 15000);
    QCOMPARE(m_prompts.messages(), QStringList());
    QCOMPARE(RecycleBin::entries(m_owner).size(), 1);
}

void TestReadOnlyAccount::templatesSavedByWritersOnly_data()
{
    commandsOfEachRole_data();
}

void TestReadOnlyAccount::templatesSavedByWritersOnly()
{
    QFETCH(QString, login);
    QFETCH(bool, writes);
    QVERIFY(ValueListTable(m_owner).write(QStringLiteral("主体"), u"甲公司"));
    QVERIFY(startAs(login));
    bool checked = false;
    whenModal<InvitationTemplateWindow>([&](InvitationTemplateWindow* window) {
        QSignalSpy loaded(window, &InvitationTemplateWindow::loaded);
        if (!window->isReady())
            QVERIFY(loaded.wait(10000));
        QCOMPARE(window->entityBox()->currentText(), QStringLiteral("甲公司"));
        QCOMPARE(window->saveButton()->isEnabled(), writes);
        checked = true;
    });
    m_program->window().invitationTemplatesAction()->trigger();
    QVERIFY(checked);
}

// An administrator's change after this program started reaches the day sheet
// as it opens, read off the window's thread.
void TestReadOnlyAccount::daySheetFollowsTheTeamsSettings()
{
    QVERIFY(startAs(QStringLiteral("zhangsan")));
    QVERIFY(m_program->workbench().privacySettings().daySheet);
    ValueListTable lists(m_owner);
    PrivacySettings settings;
    settings.daySheet = false;
    QVERIFY(settings.write(lists));
    QStringList shown;
    whenModal<DaySheetDialog>([&](DaySheetDialog* dialog) {
        QTRY_COMPARE(dialog->shownReads(), 1);
        QTRY_VERIFY(!dialog->masksNumbers());
        shown << dialog->interviewList()->item(0, 2)->text();
    });
    m_program->window().daySheetAction()->trigger();
    QCOMPARE(shown, QStringList{QStringLiteral("13957218000")});
    QCOMPARE(m_program->workbench().privacySettings(), settings);
}

void TestReadOnlyAccount::viewerSeesTheTeamsSettings_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("mayChange");
    QTest::newRow("viewer") << "lisi" << false;
    QTest::newRow("recruiter") << "zhangsan" << false;
    QTest::newRow("owner") << "" << true;
}

void TestReadOnlyAccount::viewerSeesTheTeamsSettings()
{
    QFETCH(QString, login);
    QFETCH(bool, mayChange);
    ValueListTable lists(m_owner);
    PrivacySettings settings;
    settings.listAndEditor = true;
    QVERIFY(settings.write(lists));
    if (login.isEmpty()) {
        QFile config(TeamDatabase::configPath(m_dir->path()));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(m_server->connectionString(QStringLiteral("tarsin")).toUtf8());
        config.close();
        m_program = std::make_unique<WindowFixture>(*m_db, m_prompts, m_dir->path());
        QVERIFY(m_program->open() && m_program->waitIdle());
    } else {
        QVERIFY(startAs(login));
    }
    QCOMPARE(m_program->workbench().privacySettings(), settings);
    const QModelIndex cell = m_program->window().recordModel()->index(0, RecordColumns::Tel);
    QTRY_COMPARE(m_program->window().recordModel()->data(cell, Qt::DisplayRole).toString(),
                 QStringLiteral("139****8000"));
    bool checked = false;
    whenModal<PrivacyWindow>([&](PrivacyWindow* dialog) {
        QTRY_VERIFY(dialog->isReady());
        QVERIFY(dialog->listBox()->isChecked());
        QCOMPARE(dialog->saveButton()->isEnabled(), mayChange);
        QCOMPARE(dialog->reasonLabel()->isVisible(), !mayChange);
        checked = true;
    });
    m_program->window().privacyAction()->trigger();
    QVERIFY(checked);
}

void TestReadOnlyAccount::cleaningForAdministratorsOnly_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("cleans");
    QTest::newRow("viewer") << "lisi" << false;
    QTest::newRow("recruiter") << "zhangsan" << false;
    QTest::newRow("administrator") << "wangwu" << true;
}

// 清理过期信息 on the team's server: the administrators clean through the
// owner's function; any other account finds the entry disabled and the reason
// in 个人信息保护, beside the period it may read but not change.
void TestReadOnlyAccount::cleaningForAdministratorsOnly()
{
    QFETCH(QString, login);
    QFETCH(bool, cleans);
    PrivacySettings settings;
    settings.retentionMonths = 12;
    QVERIFY(settings.write(*std::make_unique<ValueListTable>(m_owner)));
    QVERIFY(m_owner.execute(QStringLiteral("insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
                                           "values ('2021-01-04', '甲公司', '小王', '李过期', '13957210000', "
                                           "'老李', '是', '旧备注', '否')")));
    QFile config(TeamDatabase::configPath(m_dir->path()));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write((m_server->connectionString(QStringLiteral("tarsin")) + QStringLiteral(" user=") + login).toUtf8());
    config.close();
    m_program = std::make_unique<WindowFixture>(*m_db, m_prompts, m_dir->path());
    QVERIFY(m_program->open() && m_program->waitIdle());
    MainWindow& window = m_program->window();
    QCOMPARE(window.cleanExpiredAction()->isEnabled(), cleans);
    QCOMPARE(m_program->workbench().privacySettings().retentionMonths, 12);

    bool looked = false;
    whenModal<PrivacyWindow>([&](PrivacyWindow* dialog) {
        QTRY_VERIFY(dialog->isReady());
        QCOMPARE(dialog->retentionBox()->value(), 12);
        QCOMPARE(dialog->retentionBox()->isEnabled(), cleans);
        QCOMPARE(dialog->reasonLabel()->isVisible(), !cleans);
        QVERIFY(dialog->reasonLabel()->text().contains(QStringLiteral("清理过期信息")));
        looked = true;
        dialog->reject();
    });
    window.privacyAction()->trigger();
    QVERIFY(looked);
    if (!cleans)
        return;

    bool finished = false;
    connect(&m_program->workbench().cleanExpired(), &CleanExpiredCommand::finished, this,
            [&finished] { finished = true; });
    m_prompts.queueAnswer(true);
    window.cleanExpiredAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(finished, 15000);
    StoreRows rows = m_owner.query(QStringLiteral("select yps, tel, bs, yndg from main_qvzt_com order by addtime"));
    QStringList now;
    while (rows.moveNext())
        now << rows.readText(u"yps") + QLatin1Char('/') + rows.readText(u"tel") + QLatin1Char('/') +
                   rows.readText(u"bs") + QLatin1Char('/') + rows.readText(u"yndg");
    QCOMPARE(now, QStringList({QStringLiteral("（已清理）///是"), QStringLiteral("张三/13957218000//否")}));
    StoreRows who = m_owner.query(QStringLiteral("select who from tarsin_history where how = '清理'"));
    QVERIFY(who.moveNext());
    QCOMPARE(who.readText(u"who"), login);
}

QTEST_MAIN(TestReadOnlyAccount)
#include "tst_ReadOnlyAccount.moc"
