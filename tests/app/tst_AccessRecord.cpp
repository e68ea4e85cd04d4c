#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

#include "HeldWriteLock.h"
#include "ModalWindow.h"
#include "PdfPrinting.h"
#include "WindowFixture.h"
#include "app/AccessLogWindow.h"
#include "app/CalendarCommand.h"
#include "app/DaySheetDialog.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "common/DatePicker.h"
#include "editing/AutoBackupPolicy.h"
#include "editing/NumberReveal.h"
#include "editing/PrivacySettings.h"
#include "editing/RecordEditor.h"
#include "editing/ValueListFiles.h"
#include "outreach/CalendarExportDialog.h"
#include "stats/EffectivenessDialog.h"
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
    void entryWaitsOutAnotherProgram();
    void windowShowsNewestFirstAndFilters();
    void windowSaysWhyToNonAdministrators();

private:
    QString takeOut(const QString& how, const QString& path);
    QList<AccessRecord::Entry> entries();

    std::unique_ptr<PdfPrompts> m_printer;
    std::unique_ptr<WindowFixture> m_program;
    std::unique_ptr<QTemporaryDir> m_out;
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
    m_out = std::make_unique<QTemporaryDir>();
    // A print goes to a PDF file; every other command answers from the script.
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    if (tag.endsWith(QLatin1String("print"))) {
        m_printer = std::make_unique<PdfPrompts>(m_out->filePath("printed.pdf"));
        m_program = std::make_unique<WindowFixture>(*m_printer);
    } else {
        m_program = std::make_unique<WindowFixture>();
    }
    QVERIFY(m_program->data().isValid());
    // The editor masks, so that "显示" is there to press.
    PrivacySettings settings;
    settings.listAndEditor = true;
    ValueListFiles files(m_program->dataFolder());
    QVERIFY(settings.write(files));
    m_program->data().add("2024-03-05 10:00", "甲公司", "小王", "张三", "13957218000", "老李", "否", "", "否");
    m_program->data().add("2024-03-05 11:00", "乙公司", "小李", "李四", "02086427531", "老赵", "否", "", "否");
}

void TestAccessRecord::cleanup()
{
    m_program.reset();
    m_printer.reset();
    m_out.reset();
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
    const QString printed = m_printer ? m_printer->m_path : QString();
    QFile::remove(printed);
    if (how == QLatin1String("backup")) {
        prompts.queueFileName(path);
        window.triggerToolbarButton(MainWindow::BackupButton);
        return QTest::qWaitFor([&] { return prompts.messages().contains(QStringLiteral("数据库备份成功！！！")); },
                               20000)
                   ? QString()
                   : QStringLiteral("no backup");
    }
    if (how == QLatin1String("automatic backup")) {
        // Before an import: the file of an export, read back in.
        if (const QString exported = takeOut(QStringLiteral("view export"), path); !exported.isEmpty())
            return exported;
        prompts.queueFileName(path);
        window.importAction()->trigger();
        const QString backups = AutoBackupPolicy::folder(m_program->data().programDir());
        return QTest::qWaitFor([&] { return !QDir(backups).entryList(QDir::Files).isEmpty() && m_program->waitIdle(); },
                               20000)
                   ? QString()
                   : QStringLiteral("no automatic backup");
    }
    if (how == QLatin1String("reveal")) {
        bool pressed = false;
        whenModal<RecordEditor>([&](RecordEditor* editor) {
            if (auto* reveal = editor->findChild<NumberReveal*>()) {
                reveal->revealButton()->click();
                pressed = true;
            }
            editor->reject();
        });
        window.recordList()->selectRow(0);
        window.triggerToolbarButton(MainWindow::ChangeButton);
        return QTest::qWaitFor([&] { return pressed; }, 15000) ? QString() : QStringLiteral("no 显示");
    }
    if (how == QLatin1String("calendar")) {
        QSignalSpy finished(&m_program->workbench().calendar(), &CalendarCommand::finished);
        prompts.queueFileName(path);
        whenModal<CalendarExportDialog>([](CalendarExportDialog* dialog) { dialog->accept(); });
        window.calendarAction()->trigger();
        return finished.wait(20000) && QFile::exists(path) ? QString() : QStringLiteral("no calendar");
    }
    if (how == QLatin1String("statistics print") || how == QLatin1String("effectiveness print")) {
        const bool chart = how.startsWith(QLatin1String("statistics"));
        whenModal<QDialog>([&](QDialog* dialog) {
            // The per-person figures are read on a worker first; the chart prints as it stands.
            if (auto* effectiveness = qobject_cast<EffectivenessDialog*>(dialog))
                QTest::qWaitFor([&] { return effectiveness->shownCounts() > 0; });
            const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
            for (QPushButton* button : buttons) {
                if (button->text() == QStringLiteral("打印")) {
                    button->click();
                    break;
                }
            }
            dialog->reject();
        });
        if (chart)
            window.triggerToolbarButton(MainWindow::ChartButton);
        else
            window.effectivenessAction()->trigger();
        return QTest::qWaitFor([&] { return QFile::exists(printed); }, 15000) ? QString() : QStringLiteral("no print");
    }
    if (how.startsWith(QLatin1String("day sheet"))) {
        bool done = false;
        whenModal<DaySheetDialog>([&](DaySheetDialog* dialog) {
            if (QTest::qWaitFor([&] { return dialog->shownReads() > 0; })) {
                if (how.endsWith(QLatin1String("print"))) {
                    dialog->printButton()->click();
                    done = QFile::exists(printed);
                } else {
                    prompts.queueFileName(path);
                    dialog->workbookButton()->click();
                    done = QFile::exists(path);
                }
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
    QTest::addColumn<QString>("suffix");
    // The entries the command leaves, newest first: command and records.
    QTest::addColumn<QStringList>("recorded");
    QTest::newRow("view export") << "view export" << ".csv" << QStringList{"导出当前的信息|2"};
    QTest::newRow("view workbook") << "view workbook" << ".xlsx" << QStringList{"导出为Excel…|2"};
    QTest::newRow("selection export") << "selection export" << ".csv" << QStringList{"导出选中的信息|2"};
    QTest::newRow("selection workbook") << "selection workbook" << ".xlsx" << QStringList{"导出为Excel…|2"};
    QTest::newRow("calendar") << "calendar" << ".ics" << QStringList{"导出日历…|2"};
    QTest::newRow("day sheet workbook") << "day sheet workbook" << ".xlsx" << QStringList{"今日面试 保存为Excel…|2"};
    QTest::newRow("day sheet print") << "day sheet print" << ".pdf" << QStringList{"今日面试 打印|2"};
    QTest::newRow("statistics print") << "statistics print" << ".pdf" << QStringList{"统计图 打印|0"};
    QTest::newRow("effectiveness print") << "effectiveness print" << ".pdf" << QStringList{"招聘效果 打印|2"};
    QTest::newRow("backup") << "backup" << ".qvzt" << QStringList{"备份数据库|2"};
    QTest::newRow("automatic backup") << "automatic backup" << ".csv"
                                      << QStringList{"自动备份|2", "导出当前的信息|2"};
    QTest::newRow("reveal") << "reveal" << "" << QStringList{"显示|1"};
}

void TestAccessRecord::everyTakingOutIsRecorded()
{
    QFETCH(QString, how);
    QFETCH(QString, suffix);
    QFETCH(QStringList, recorded);
    QVERIFY(m_program->open());
    QVERIFY(m_program->waitIdle());
    const auto shown = [this] {
        QStringList lines;
        for (const AccessRecord::Entry& entry : entries()) {
            lines.append(entry.command + QLatin1Char('|') + QString::number(entry.records));
            if (entry.who != osUser() || entry.at != QDateTime(QDate(2024, 3, 5), QTime(8, 0)))
                lines.append(QStringLiteral("!! by %1 at %2").arg(entry.who, entry.at.toString()));
        }
        return lines;
    };
    QCOMPARE(shown(), QStringList());
    const QString path = m_out->filePath("taken" + suffix);
    QCOMPARE(takeOut(how, path), QString());
    QTRY_COMPARE(shown(), recorded);
    QCOMPARE(m_program->store().access().failedCount(), 0);
    // A second time, as many entries again: none is merged or lost. (The
    // automatic backup is taken once a day.)
    if (how == QLatin1String("automatic backup"))
        return;
    for (const QString& file : QDir(m_out->path()).entryList(QDir::Files))
        QFile::remove(m_out->filePath(file));
    QCOMPARE(takeOut(how, path), QString());
    QTRY_COMPARE(shown().size(), 2 * recorded.size());
    QCOMPARE(m_program->store().access().failedCount(), 0);

    // Not one applicant's value in the access record's rows.
    StoreRows rows = m_program->store().query("select * from tarsin_access");
    QVERIFY(rows.start());
    QString bytes;
    while (rows.moveNext()) {
        for (int column = 0; column < rows.columnNames().size(); ++column)
            bytes += rows.textAt(column) + QLatin1Char('|');
    }
    QVERIFY(bytes.contains(recorded.first().section('|', 0, 0)));
    for (const QString& value : personalValues)
        QVERIFY2(!bytes.contains(value), qPrintable(value));
}

// The first-start file keeps its form: the table comes with the first entry.
void TestAccessRecord::freshFileHasNoAccessTable()
{
    QVERIFY(m_program->open());
    QVERIFY(m_program->waitIdle());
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

// Another program holds the file's write lock as the entry comes: it is
// tried again, without holding the connection in a busy wait, and kept once
// the lock is free.
void TestAccessRecord::entryWaitsOutAnotherProgram()
{
    QVERIFY(m_program->open());
    QVERIFY(m_program->waitIdle());
    RecordStore& store = m_program->store();
    QVERIFY(store.addAccessEntry("显示", 1));
    HeldWriteLock other(m_program->data().path());
    QVERIFY(other.isHeld());
    other.releaseAt(store, QStringLiteral("insert into tarsin_access"), 3);
    store.access().add("导出当前的信息", 2);
    // Meanwhile the window's reads go on.
    QTRY_COMPARE(other.started(), 2);
    QCOMPARE(m_program->data().count(), 2);
    store.access().waitForDone();
    QCOMPARE(other.started(), 3);
    QCOMPARE(store.access().failedCount(), 0);
    QCOMPARE(entries().size(), 2);
    QCOMPARE(entries().first().command, QString("导出当前的信息"));
}

void TestAccessRecord::windowShowsNewestFirstAndFilters()
{
    QVERIFY(m_program->open());
    QVERIFY(m_program->waitIdle());
    RecordStore& store = m_program->store();
    QVERIFY(store.execute("create table tarsin_access (id integer primary key, at text not null, who text not null, "
                          "command text not null, records integer not null)"));
    QVERIFY(store.execute("insert into tarsin_access (at, who, command, records) values "
                          "('2024-03-01 09:00:00', 'wang', '导出当前的信息', 5), "
                          "('2024-03-03 09:00:00', 'li', '备份数据库', 9), "
                          "('2024-03-04 09:00:00', 'wang', '显示', 1)"));
    MainWindow& window = m_program->window();
    QCOMPARE(window.accessLogAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+L")));
    // Among the new windows, after 个人信息保护.
    const QList<QAction*> entries = window.statusMenu()->actions();
    QCOMPARE(entries.at(entries.indexOf(window.privacyAction()) + 1), window.accessLogAction());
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
    QVERIFY(m_program->open());
    QVERIFY(m_program->waitIdle());
    AccessLogWindow log(m_program->store(), false);
    QVERIFY(log.isReady());
    QVERIFY(log.table()->isHidden());
    QCOMPARE(log.reasonLabel()->text(), AccessLogWindow::notAdministratorText());
    QVERIFY(!log.personBox()->isEnabled());
}

QTEST_MAIN(TestAccessRecord)
#include "tst_AccessRecord.moc"
