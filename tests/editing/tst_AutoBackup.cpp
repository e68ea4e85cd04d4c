#include <QAction>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "editing/AutoBackup.h"
#include "editing/AutoBackupPolicy.h"
#include "editing/BackupName.h"
#include "editing/EditingCommands.h"
#include "common/GbkCodec.h"
#include "exchange/CsvExporter.h"
#include "exchange/ImportCommands.h"
#include "exchange/XlsxExportStream.h"
#include "common/Clock.h"

namespace {

// Builds names through the policy itself, so the tables below follow its format; fileNames checks
// that format against written-out text.
QString nameAt(int year, int month, int day, int hour, int minute, int second)
{
    return AutoBackupPolicy::fileName(QDateTime(QDate(year, month, day), QTime(hour, minute, second)));
}

// Opens a backup as a database of its own and counts its records. If it cannot be opened or read
// the result is -1, which no expected count matches.
int countIn(const QString& path)
{
    RecordStore db;
    if (!db.open(path, false))
        return -1;
    StoreRows rows = db.query(QStringLiteral("select id from main_qvzt_com"));
    return rows.rewind() ? rows.recordCount() : -1;
}

}  // namespace

// Backups taken by themselves before imports and deletes of several records:
// names, one a minute, the newest twenty kept, and the question on a failure.
class TestAutoBackup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void fileNames();
    void due_data();
    void due();
    void surplusKeepsNewestTwenty();
    void takenIntoAutomaticFolder();
    void retentionRemovesOnlyOldBackups();
    void failureAsksYesOrNo_data();
    void failureAsksYesOrNo();
    void bulkDeleteBacksUpFirst();
    void singleDeleteTakesNoBackup();
    void failedBackupNoCancelsDelete();
    void failedBackupNoCancelsImport();
    void importBacksUpBeforeWriting_data();
    void importBacksUpBeforeWriting();

private:
    void openWindow();
    void selectRows(const QList<int>& rows);
    QStringList backups() const;
    // A file of two lines, one new applicant and one stored, as the CSV
    // export or the workbook export writes them.
    static bool writeImportFile(const QString& path, bool workbook);

    std::unique_ptr<WindowFixture> m_fx;
    TestDatabase* m_data = nullptr;  // m_fx's
    ScriptedPrompts m_prompts;
    MainWindow* m_window = nullptr;  // m_fx's, from open() on
};

void TestAutoBackup::init()
{
    // Pinned before the fixture is built, so that everything it creates already sees the fixed
    // time.
    Clock::pin(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 5)));
    m_fx = std::make_unique<WindowFixture>(m_prompts);
    m_data = &m_fx->data();
    QVERIFY(m_data->isValid());
    // Three records, one each on 1, 2 and 3 March, named 应聘者1 to 应聘者3. The counts in the tests
    // below start from these.
    for (int i = 1; i <= 3; ++i)
        m_data->add(QStringLiteral("2024-03-0%1").arg(i), QStringLiteral("应聘者%1").arg(i));
}

void TestAutoBackup::cleanup()
{
    // The fixture goes first: its window still uses m_prompts, and m_window and m_data point into
    // it, so they are cleared right after.
    m_fx.reset();
    m_window = nullptr;
    m_data = nullptr;
    m_prompts.reset();
    Clock::unpin();
}

// Waits until the list has loaded, because selectRows needs the three rows to be there. A test
// that blocks the backup folder does so before calling this.
void TestAutoBackup::openWindow()
{
    QVERIFY(m_fx->open());
    m_window = &m_fx->window();
    QVERIFY(m_fx->waitIdle());
    QCOMPARE(m_window->recordModel()->rowCount(), 3);
}

void TestAutoBackup::selectRows(const QList<int>& rows)
{
    QTableView* list = m_window->recordList();
    list->clearSelection();
    // Select adds to what is already selected and Rows widens one index to its whole row, so {0,
    // 1} ends with two rows selected.
    for (int row : rows)
        list->selectionModel()->select(list->model()->index(row, 1),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Sorted by name, which is also the order of time, since date and time stand in the name at fixed
// width. A folder that does not exist gives an empty list, so tests can ask before any backup was
// taken.
QStringList TestAutoBackup::backups() const
{
    return QDir(AutoBackupPolicy::folder(m_data->programDir())).entryList(QDir::Files, QDir::Name);
}

bool TestAutoBackup::writeImportFile(const QString& path, bool workbook)
{
    if (workbook) {
        const QByteArray date = "2024-07-01";
        const QList<QByteArray> applicants = {QStringLiteral("新人").toUtf8(), QStringLiteral("应聘者1").toUtf8()};
        const QByteArray zt = QStringLiteral("主").toUtf8();
        const QByteArray yes = QStringLiteral("是").toUtf8();
        const QByteArray no = QStringLiteral("否").toUtf8();
        XlsxExportStream stream;
        stream.begin(path);
        for (const QByteArray& applicant : applicants) {
            StoredRecord record;
            record.addtime = date;
            record[RecordTable::Zt] = zt;
            record[RecordTable::Yps] = applicant;
            record[RecordTable::Yndg] = yes;
            record[RecordTable::Yngs] = no;
            stream.add(record);
        }
        return stream.end() == XlsxExportStream::Result::Written;
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(CsvExporter::headerBytes() +
                      Gbk::encode(QStringLiteral("7月份,2024-07-01,周一,主,,新人,,,是,,否\r\n"
                                                 "7月份,2024-07-01,周一,主,,应聘者1,,,是,,否\r\n"))) > 0;
}

void TestAutoBackup::fileNames()
{
    QCOMPARE(AutoBackupPolicy::folder(QStringLiteral("/p")), QStringLiteral("/p/数据库备份/自动"));
    QCOMPARE(AutoBackupPolicy::folder(QStringLiteral("/p")), BackupName::folder(QStringLiteral("/p")) + "/自动");
    const QDateTime at(QDate(2024, 3, 5), QTime(9, 7, 3));
    QCOMPARE(AutoBackupPolicy::fileName(at), QStringLiteral("招聘信息管理_20240305_090703.qvzt"));
    QCOMPARE(AutoBackupPolicy::timeOf(AutoBackupPolicy::fileName(at)), at);
    // A valid time from timeOf is what marks a name as an automatic backup. A name without the
    // time, with an extra ending or with month 13 must give none, as retention would otherwise
    // count that file too.
    QVERIFY(!AutoBackupPolicy::timeOf(QStringLiteral("招聘信息管理_20240305.qvzt")).isValid());
    QVERIFY(!AutoBackupPolicy::timeOf(QStringLiteral("招聘信息管理_20240305_090703.qvzt.part")).isValid());
    QVERIFY(!AutoBackupPolicy::timeOf(QStringLiteral("招聘信息管理_20241305_090703.qvzt")).isValid());
}

void TestAutoBackup::due_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("due");
    QTest::newRow("empty folder") << QStringList{} << true;
    // The time asked about is 14:30:05, so 14:29:06 is 59 seconds old and still blocks. The limit
    // is exact: at 60 seconds, two rows below, the next backup is due.
    QTest::newRow("59 seconds ago") << QStringList{nameAt(2024, 3, 5, 14, 29, 6)} << false;
    QTest::newRow("this very second") << QStringList{nameAt(2024, 3, 5, 14, 30, 5)} << false;
    QTest::newRow("60 seconds ago") << QStringList{nameAt(2024, 3, 5, 14, 29, 5)} << true;
    QTest::newRow("yesterday") << QStringList{nameAt(2024, 3, 4, 14, 30, 0)} << true;
    // A backup from 15:00:00 lies 29 minutes 55 seconds ahead. If it counted as recent, no backup
    // would be taken until the clock had caught up.
    QTest::newRow("clock set back: a later one does not block") << QStringList{nameAt(2024, 3, 5, 15, 0, 0)} << true;
    QTest::newRow("other files do not count")
        << QStringList{QStringLiteral("招聘信息管理_20240305.qvzt"), QStringLiteral("x.txt")} << true;
    // One recent backup is enough, wherever it stands in the list; here the second is five seconds
    // old.
    QTest::newRow("recent among old") << QStringList{nameAt(2024, 1, 1, 0, 0, 0), nameAt(2024, 3, 5, 14, 30, 0)}
                                      << false;
}

void TestAutoBackup::due()
{
    QFETCH(QStringList, names);
    QTEST(AutoBackupPolicy::isDue(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 5)), names), "due");
}

void TestAutoBackup::surplusKeepsNewestTwenty()
{
    QStringList names;
    // 25 backups a day apart, listed out of order, and two files of other kinds.
    for (int day = 25; day >= 1; --day)
        names.append(nameAt(2024, 1, day, 12, 0, 0));
    names.append(QStringLiteral("招聘信息管理_20240101.qvzt"));
    names.append(QStringLiteral("readme.txt"));
    const QStringList expected{nameAt(2024, 1, 1, 12, 0, 0), nameAt(2024, 1, 2, 12, 0, 0), nameAt(2024, 1, 3, 12, 0, 0),
                               nameAt(2024, 1, 4, 12, 0, 0), nameAt(2024, 1, 5, 12, 0, 0)};
    // 25 backups less the 20 to keep leave five, the oldest first. The list was built from the
    // newest down, so surplus has to sort by time and not trust the order it gets.
    QCOMPARE(AutoBackupPolicy::surplus(names), expected);
    // Dropping the first five names leaves days 20 to 1 and the two other files, 22 names in all.
    // Nothing is surplus, so the other files do not count towards the twenty.
    QCOMPARE(AutoBackupPolicy::surplus(names.mid(5)), QStringList{});
}

void TestAutoBackup::takenIntoAutomaticFolder()
{
    AutoBackup backup(m_data->db(), m_prompts, m_data->programDir());
    QCOMPARE(backup.take(), AutoBackup::Outcome::Taken);
    QCOMPARE(backups(), QStringList{QStringLiteral("招聘信息管理_20240305_143005.qvzt")});
    // Opening the copy and finding three records shows that it is a usable database and not just a
    // file with the right name.
    QCOMPARE(countIn(QDir(backup.folder()).filePath(backups().constFirst())), 3);

    // Thirty seconds later none is due; a minute after the first one is.
    Clock::pin(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 35)));
    QCOMPARE(backup.take(), AutoBackup::Outcome::NotDue);
    QCOMPARE(backups().size(), 1);
    Clock::pin(QDateTime(QDate(2024, 3, 5), QTime(14, 31, 5)));
    QCOMPARE(backup.take(), AutoBackup::Outcome::Taken);
    QCOMPARE(backups().size(), 2);
    // Neither a backup taken nor one that is not due shows the user anything.
    QVERIFY(m_prompts.shown().isEmpty());
}

void TestAutoBackup::retentionRemovesOnlyOldBackups()
{
    const QString folder = AutoBackupPolicy::folder(m_data->programDir());
    QVERIFY(QDir().mkpath(folder));
    QStringList old;
    // The files are empty and were all made just now, so retention can only go by the time in the
    // name, not by the file's own date or content.
    for (int day = 1; day <= 20; ++day) {
        old.append(nameAt(2024, 2, day, 8, 0, 0));
        QFile file(QDir(folder).filePath(old.last()));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QFile other(QDir(folder).filePath(QStringLiteral("留着.qvzt")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();

    AutoBackup backup(m_data->db(), m_prompts, m_data->programDir());
    QCOMPARE(backup.take(), AutoBackup::Outcome::Taken);
    // The new backup is the twenty-first, so only the oldest, from 1 February, goes. 留着.qvzt has
    // no time in its name and stays.
    QStringList expected = old.mid(1);
    expected.append(QStringLiteral("招聘信息管理_20240305_143005.qvzt"));
    expected.append(QStringLiteral("留着.qvzt"));
    // backups() lists by name, so the expected list is put into the same order.
    expected.sort();
    QCOMPARE(backups(), expected);
}

void TestAutoBackup::failureAsksYesOrNo_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes goes on") << true;
    QTest::newRow("no cancels") << false;
}

void TestAutoBackup::failureAsksYesOrNo()
{
    QFETCH(bool, yes);
    // A regular file where the backup folder should be: no folder can be made,
    // whoever runs the test.
    QFile blocker(BackupName::folder(m_data->programDir()));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    AutoBackup backup(m_data->db(), m_prompts, m_data->programDir());
    m_prompts.queueAnswer(yes);
    // beforeChange passes the user's answer on: true lets the change go ahead without a backup,
    // false stops it.
    QCOMPARE(backup.beforeChange(nullptr), yes);
    QCOMPARE(m_prompts.shown().size(), 1);
    QCOMPARE(m_prompts.shown()[0].kind, ScriptedPrompts::Kind::YesNo);
    QCOMPARE(m_prompts.shown()[0].text, QStringLiteral("自动备份失败，是否继续？"));
}

void TestAutoBackup::bulkDeleteBacksUpFirst()
{
    openWindow();
    selectRows({0, 1});
    // Answers the question whether to delete. No second answer is needed, because a backup that
    // works asks nothing.
    m_prompts.queueAnswer(true);
    m_window->triggerToolbarButton(MainWindow::DeleteButton);
    // The delete finishes in the background, so the count is asked again until it fits or the time
    // runs out.
    QTRY_COMPARE(m_data->count(), 1);
    QCOMPARE(backups(), QStringList{QStringLiteral("招聘信息管理_20240305_143005.qvzt")});
    // The copy holds the records as they were before the delete.
    QCOMPARE(countIn(QDir(AutoBackupPolicy::folder(m_data->programDir())).filePath(backups().constFirst())), 3);
    // Holds the whole list of messages, so it also proves that no question about a failed backup
    // was shown.
    QCOMPARE(m_prompts.messages(), QStringList{QStringLiteral("您确定要删除选择好的这2个信息吗？")});
}

void TestAutoBackup::singleDeleteTakesNoBackup()
{
    openWindow();
    selectRows({0});
    m_prompts.queueAnswer(true);
    m_window->triggerToolbarButton(MainWindow::DeleteButton);
    QTRY_COMPARE(m_data->count(), 2);
    // The delete has finished by now, so a backup taken before it would already be in the folder.
    QVERIFY(backups().isEmpty());
}

void TestAutoBackup::failedBackupNoCancelsDelete()
{
    // A regular file in place of the backup folder makes the copy fail, as in failureAsksYesOrNo.
    QFile blocker(BackupName::folder(m_data->programDir()));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    openWindow();
    selectRows({0, 1, 2});
    // The queue is used in order, so these two lines must match the order of the questions: first
    // the delete, then the failed backup.
    m_prompts.queueAnswer(true);   // the confirmation
    m_prompts.queueAnswer(false);  // No to going on without a backup
    m_window->triggerToolbarButton(MainWindow::DeleteButton);
    // The copy is tried on a worker; the question comes once it has failed.
    QTRY_COMPARE(m_prompts.messages(), (QStringList{QStringLiteral("您确定要删除选择好的这3个信息吗？"),
                                                    QStringLiteral("自动备份失败，是否继续？")}));
    auto* commands = &m_fx->workbench().editingCommands();
    QVERIFY(commands);
    // A cancelled delete must not leave the commands in the deleting state, and all three records
    // must still be there.
    QVERIFY(!commands->isDeleting());
    QCOMPARE(m_data->count(), 3);
}

void TestAutoBackup::failedBackupNoCancelsImport()
{
    QFile blocker(BackupName::folder(m_data->programDir()));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    openWindow();
    const QString csv = QDir(m_data->programDir()).filePath(QStringLiteral("in.csv"));
    QVERIFY(writeImportFile(csv, false));

    auto* imports = &m_fx->workbench().importCommands();
    QSignalSpy finished(imports, &ImportCommands::importFinished);
    m_prompts.queueFileName(csv);
    m_prompts.queueAnswer(false);
    m_window->importAction()->trigger();
    QTRY_COMPARE(m_prompts.messages(), QStringList{QStringLiteral("自动备份失败，是否继续？")});
    QVERIFY(m_prompts.previews().isEmpty());
    QVERIFY(!imports->isImporting());
    QCOMPARE(m_data->count("yps = ?", {"新人"}), 0);
    QCOMPARE(finished.count(), 0);
}

void TestAutoBackup::importBacksUpBeforeWriting_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("workbook");
    QTest::addColumn<bool>("import");  // the preview's answer
    QTest::addColumn<QString>("status");
    const QString csvCounts = QStringLiteral("【导入CSV】添加成功：1个，失败：0个。更新成功：1个，失败：0个。");
    const QString workbookCounts = QStringLiteral("【导入Excel】添加成功：1个，失败：0个。更新成功：1个，失败：0个。");
    QTest::newRow("导入CSV表格: backup, then the import") << "csv" << false << true << csvCounts;
    QTest::newRow("从Excel导入…: backup, then the import") << "workbook" << true << true << workbookCounts;
    QTest::newRow("预览导入… of a CSV file, 导入: backup, then the import") << "preview" << false << true << csvCounts;
    QTest::newRow("预览导入… of a workbook, 导入: backup, then the import")
        << "preview" << true << true << workbookCounts;
    QTest::newRow("预览导入…, 取消: no backup, nothing written") << "preview" << false << false << QString();
}

void TestAutoBackup::importBacksUpBeforeWriting()
{
    QFETCH(QString, entry);
    QFETCH(bool, workbook);
    QFETCH(bool, import);
    QFETCH(QString, status);
    openWindow();
    const QString path =
        QDir(m_data->programDir()).filePath(workbook ? QStringLiteral("in.xlsx") : QStringLiteral("in.csv"));
    QVERIFY(writeImportFile(path, workbook));
    auto* imports = &m_fx->workbench().importCommands();
    QSignalSpy finished(imports, &ImportCommands::importFinished);
    const QString statusBefore = m_window->leftStatus()->text();

    m_prompts.queueFileName(path);
    m_prompts.queuePreviewAnswer(import);
    QAction* action = entry == "csv"        ? m_window->importAction()
                      : entry == "workbook" ? m_window->importWorkbookAction()
                                            : m_window->previewImportAction();
    action->trigger();
    QVERIFY(finished.wait(20000));
    const bool previewed = entry == "preview";
    QCOMPARE(m_prompts.previews().size(), previewed ? 1 : 0);
    if (previewed)
        QCOMPARE(m_prompts.previews()[0].summaryText(), QStringLiteral("将添加1个，更新1个，失败0个"));
    QVERIFY(m_prompts.messages().isEmpty());
    QVERIFY(!imports->isImporting());
    if (import) {
        QCOMPARE(backups(), QStringList{QStringLiteral("招聘信息管理_20240305_143005.qvzt")});
        // The copy holds the records as they were before the import.
        QCOMPARE(countIn(QDir(AutoBackupPolicy::folder(m_data->programDir())).filePath(backups().constFirst())),
                 3);
        QCOMPARE(m_data->count(), 4);
        QCOMPARE(m_data->count("yps = ? and zt = ?", {"应聘者1", "主"}), 1);
        QCOMPARE(m_window->leftStatus()->text(), status);
    } else {
        QVERIFY(backups().isEmpty());
        QCOMPARE(m_data->count(), 3);
        QCOMPARE(m_data->count("yps = ? and zt = ?", {"应聘者1", "主"}), 0);
        QCOMPARE(m_window->leftStatus()->text(), statusBefore);
        QVERIFY(!m_fx->browser().isRefreshing());
    }
}

// The window needs an application object for widgets, so the guiless main of the codec and text
// tests would not do here.
QTEST_MAIN(TestAutoBackup)
#include "tst_AutoBackup.moc"
