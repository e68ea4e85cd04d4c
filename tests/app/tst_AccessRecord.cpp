#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

#include "ModalWindow.h"
#include "PdfPrinting.h"
#include "WindowFixture.h"
#include "app/AccessLogWindow.h"
#include "app/DaySheetDialog.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "common/DatePicker.h"
#include "common/Clock.h"
#include "store/AccessRecord.h"
#include "store/RecordStore.h"

// The record of data taken out, as the user's commands leave it: each export,
// print and backup adds one entry naming the command and its count, with who
// and when, and never an applicant's value.
class TestAccessRecord : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void everyTakingOutIsRecorded_data();
    void everyTakingOutIsRecorded();
    void freshFileHasNoAccessTable();
    void windowShowsNewestFirstAndFilters();
    void windowSaysWhyToNonAdministrators();

private:
    QString takeOut(const QString& how, const QString& path);
    QList<AccessRecord::Entry> entries();

    std::unique_ptr<WindowFixture> m_program;
};

namespace {

const QStringList personalValues{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("13957218000"),
                                 QStringLiteral("02086427531"), QStringLiteral("5721")};

QString osUser()
{
    const passwd* entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

}  // namespace

void TestAccessRecord::init()
{
    Clock::pin(QDateTime(QDate(2024, 3, 5), QTime(8, 0)));
    m_program = std::make_unique<WindowFixture>();
    QVERIFY(m_program->data().isValid());
    m_program->data().add("2024-03-05 10:00", "甲公司", "小王", "张三", "13957218000", "老李", "否", "", "否");
    m_program->data().add("2024-03-05 11:00", "乙公司", "小李", "李四", "02086427531", "老赵", "否", "", "否");
    QVERIFY(m_program->open());
    QVERIFY(m_program->waitIdle());
}

void TestAccessRecord::cleanup()
{
    m_program.reset();
    Clock::unpin();
}

QList<AccessRecord::Entry> TestAccessRecord::entries()
{
    m_program->store().access().waitForDone();
    bool ok = false;
    const QList<AccessRecord::Entry> read = AccessRecord::read(m_program->store(), &ok);
    return ok ? read : QList<AccessRecord::Entry>{};
}

// Runs the window's command; an empty text when it reported success.
QString TestAccessRecord::takeOut(const QString& how, const QString& path)
{
    MainWindow& window = m_program->window();
    ScriptedPrompts& prompts = m_program->prompts();
    if (how == QLatin1String("backup")) {
        prompts.queueFileName(path);
        window.triggerToolbarButton(MainWindow::BackupButton);
        return QTest::qWaitFor([&] { return QFile::exists(path + ".qvzt") || QFile::exists(path); }, 20000)
                   ? QString()
                   : QStringLiteral("no backup");
    }
    if (how.startsWith(QLatin1String("day sheet"))) {
        bool done = false;
        whenModal<DaySheetDialog>([&](DaySheetDialog* dialog) {
            if (QTest::qWaitFor([&] { return dialog->shownReads() > 0; })) {
                if (how.endsWith(QLatin1String("print"))) {
                    QPrinter printer(QPrinter::HighResolution);
                    printer.setOutputFormat(QPrinter::PdfFormat);
                    printer.setOutputFileName(path);
                    dialog->printInto(printer);
                } else {
                    prompts.queueFileName(path);
                    dialog->workbookButton()->click();
                }
                done = QFile::exists(path);
            }
            dialog->reject();
        });
        window.daySheetAction()->trigger();
        return done ? QString() : QStringLiteral("no day sheet output");
    }
    if (how.startsWith(QLatin1String("selection")))
        window.recordList()->selectAll();
    prompts.queueFileName(path);
    if (how.endsWith(QLatin1String("workbook")))
        window.exportWorkbookAction()->trigger();
    else
        (how.startsWith(QLatin1String("selection")) ? window.exportSelectionAction() : window.exportViewAction())
            ->trigger();
    if (!m_program->waitIdle() || !QTest::qWaitFor([&] { return QFile::exists(path); }, 20000))
        return QStringLiteral("no export");
    return QString();
}

void TestAccessRecord::everyTakingOutIsRecorded_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("command");
    QTest::newRow("view export") << "view export" << "导出当前的信息";
    QTest::newRow("view workbook") << "view workbook" << "导出为Excel…";
    QTest::newRow("selection export") << "selection export" << "导出选中的信息";
    QTest::newRow("selection workbook") << "selection workbook" << "导出为Excel…";
    QTest::newRow("day sheet print") << "day sheet print" << "今日面试 打印";
    QTest::newRow("day sheet workbook") << "day sheet workbook" << "今日面试 保存为Excel…";
    QTest::newRow("backup") << "backup" << "备份数据库";
}

void TestAccessRecord::everyTakingOutIsRecorded()
{
    QFETCH(QString, how);
    QFETCH(QString, command);
    QTemporaryDir out;
    const QString suffix = how.endsWith(QLatin1String("workbook")) ? ".xlsx"
                           : how.endsWith(QLatin1String("print")) ? ".pdf"
                           : how == QLatin1String("backup")       ? ".qvzt"
                                                                  : ".csv";
    QVERIFY(entries().isEmpty());
    const QString path = out.filePath("taken" + suffix);
    QCOMPARE(takeOut(how, path), QString());
    QTRY_COMPARE(entries().size(), 1);
    const AccessRecord::Entry entry = entries().first();
    QCOMPARE(entry.command, command);
    QCOMPARE(entry.records, qint64(2));
    QCOMPARE(entry.who, osUser());
    QCOMPARE(entry.at, QDateTime(QDate(2024, 3, 5), QTime(8, 0)));
    // A second time, a second entry: none is merged or lost.
    QFile::remove(path);
    QCOMPARE(takeOut(how, path), QString());
    QTRY_COMPARE(entries().size(), 2);
    QCOMPARE(m_program->store().access().failedCount(), 0);

    // Not one applicant's value in the access record's rows.
    StoreRows rows = m_program->store().query("select * from tarsin_access");
    QVERIFY(rows.start());
    QString bytes;
    while (rows.moveNext()) {
        for (int column = 0; column < rows.columnNames().size(); ++column)
            bytes += rows.textAt(column) + QLatin1Char('|');
    }
    QVERIFY(bytes.contains(command));
    for (const QString& value : personalValues)
        QVERIFY2(!bytes.contains(value), qPrintable(value));
}

// The first-start file keeps its form: the table comes with the first entry.
void TestAccessRecord::freshFileHasNoAccessTable()
{
    StoreRows rows = m_program->store().query("select count(*) as n from sqlite_master where name = 'tarsin_access'");
    QVERIFY(rows.start() && rows.moveNext());
    QCOMPARE(rows.readInteger(u"n"), 0);
    bool ok = false;
    QVERIFY(AccessRecord::read(m_program->store(), &ok).isEmpty());
    QVERIFY(ok);
    QVERIFY(m_program->store().addAccessEntry("显示", 1));
    // Not a change to a record: no history comes with it.
    StoreRows history = m_program->store().query("select count(*) as n from sqlite_master where name like 'tarsin_history%'");
    QVERIFY(history.start() && history.moveNext());
    QCOMPARE(history.readInteger(u"n"), 0);
}

void TestAccessRecord::windowShowsNewestFirstAndFilters()
{
    RecordStore& store = m_program->store();
    QVERIFY(store.execute("create table tarsin_access (id integer primary key, at text not null, who text not null, "
                          "command text not null, records integer not null)"));
    QVERIFY(store.execute("insert into tarsin_access (at, who, command, records) values "
                          "('2024-03-01 09:00:00', 'wang', '导出当前的信息', 5), "
                          "('2024-03-03 09:00:00', 'li', '备份数据库', 9), "
                          "('2024-03-04 09:00:00', 'wang', '显示', 1)"));
    MainWindow& window = m_program->window();
    QCOMPARE(window.accessLogAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+L")));
    QCOMPARE(window.statusMenu()->actions().constLast(), window.accessLogAction());
    QStringList shown[4];
    whenModal<AccessLogWindow>([&](AccessLogWindow* log) {
        if (!QTest::qWaitFor([&] { return log->isReady(); }))
            return;
        const auto column = [log](int c) {
            QStringList cells;
            for (int row = 0; row < log->table()->rowCount(); ++row)
                cells.append(log->table()->item(row, c)->text());
            return cells;
        };
        shown[0] = column(2);
        log->personBox()->setCurrentText("wang");
        shown[1] = column(2);
        log->personBox()->setCurrentIndex(0);
        log->fromPicker()->setDate(QDate(2024, 3, 2));
        log->toPicker()->setDate(QDate(2024, 3, 3));
        log->dateBox()->setChecked(true);
        shown[2] = column(1);
        shown[3] = column(3);
        log->reject();
    });
    window.accessLogAction()->trigger();
    QCOMPARE(shown[0], (QStringList{"显示", "备份数据库", "导出当前的信息"}));
    QCOMPARE(shown[1], (QStringList{"显示", "导出当前的信息"}));
    QCOMPARE(shown[2], QStringList{"li"});
    QCOMPARE(shown[3], QStringList{"9"});
}

void TestAccessRecord::windowSaysWhyToNonAdministrators()
{
    AccessLogWindow log(m_program->store(), false);
    QVERIFY(log.isReady());
    QVERIFY(log.table()->isHidden());
    QCOMPARE(log.reasonLabel()->text(), AccessLogWindow::notAdministratorText());
    QVERIFY(!log.personBox()->isEnabled());
}

QTEST_MAIN(TestAccessRecord)
#include "tst_AccessRecord.moc"
