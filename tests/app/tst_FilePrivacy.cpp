/*
 * Makes files and folders through the program's own writers and compares their permission bits
 * with what is expected. New ones come from the database setup, SQLite, the backups, the exports
 * and the value list, and must be closed to group and others; files that already exist must come
 * out with the mode they had. initTestCase() sets the umask for the whole process, so the tests
 * share it, and modeOf() reads each result back from the file system. Nearly all targets lie in
 * temporary folders made for the single row.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "editing/EditingCommands.h"
#include "browser/RecordBrowser.h"
#include "editing/AutoBackup.h"
#include "editing/BackupName.h"
#include "editing/ValueListFile.h"
#include "exchange/CsvExporter.h"
#include "exchange/SelectionExport.h"
#include "exchange/XlsxExportStream.h"
#include "store/DatabaseFile.h"
#include "store/DatabaseTuning.h"

#include <sys/stat.h>

// Applicants' data is personal: every folder the program makes is 0700 and
// every file it writes 0600, also under the usual umask 022 (the program sets
// a stricter one itself, the code must not rely on it); a file it replaces
// keeps the mode its owner gave it.
class TestFilePrivacy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void databaseFilesOwnerOnly_data();
    void databaseFilesOwnerOnly();
    void backupsOwnerOnly_data();
    void backupsOwnerOnly();
    void windowCommandsWriteOwnerOnly_data();
    void windowCommandsWriteOwnerOnly();
    void replacedFileKeepsItsMode_data();
    void replacedFileKeepsItsMode();

private:
    // The mask found at the start, put back by cleanupTestCase().
    mode_t m_savedMask = 0;
};

namespace {

// Under umask 022 a folder requested with 0777 becomes 0755 and a file requested with 0666 becomes
// 0644. Neither matches these constants, so a writer that leaves the mode to the defaults fails.
constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;

// The permission bits of path itself, or a value no check expects when it is missing.
mode_t modeOf(const QString& path)
{
    // lstat() does not follow a symbolic link, so a link standing where a file is expected is
    // judged by its own bits.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return mode_t(-1);
    // Drops the file type but keeps the setuid, setgid and sticky bits: 0100600 becomes 0600,
    // while a stray sticky bit would still make the comparison fail.
    return info.st_mode & 07777;
}

// A workbook of one record.
XlsxExportStream::Result writeWorkbook(const QString& path)
{
    const QByteArray addtime = "2024-03-05";
    // The loop below reads one text for each field, so this array needs at least FieldCount
    // entries, in the order of the record's fields.
    const QByteArray texts[] = {"主体", "邀约", "张三", "138", "面试", "是", "备注", "否"};
    StoredRecord record;
    record.addtime = addtime;
    for (int f = 0; f < StoredRecord::FieldCount; ++f)
        record.fields[size_t(f)] = texts[f];
    // The calls go in the order begin, add, end, and the result of end() stands for the whole run.
    XlsxExportStream stream;
    stream.begin(path);
    stream.add(record);
    return stream.end();
}

}  // namespace

void TestFilePrivacy::initTestCase()
{
    // umask() returns the mask it replaces, which is the only chance to save it without changing
    // it again.
    m_savedMask = ::umask(022);
}

void TestFilePrivacy::cleanupTestCase()
{
    ::umask(m_savedMask);
}

void TestFilePrivacy::databaseFilesOwnerOnly_data()
{
    QTest::addColumn<QString>("programDir");  // below a fresh temporary folder
    QTest::addColumn<QStringList>("newFolders");
    // With an empty programDir the temporary folder itself is the program's folder, and only date
    // is new. The second row starts two levels deeper, so the folders made on the way are checked
    // as well as the last one.
    QTest::newRow("beside the program") << QString() << QStringList{"date"};
    // An installed program's ~/.local/share/tarsin, made at its first start.
    QTest::newRow("user data folder not there yet")
        << QString("share/tarsin") << QStringList{"share", "share/tarsin", "share/tarsin/date"};
}

void TestFilePrivacy::databaseFilesOwnerOnly()
{
    QFETCH(QString, programDir);
    QFETCH(QStringList, newFolders);
    QTemporaryDir base;
    const QString program = programDir.isEmpty() ? base.path() : base.filePath(programDir);
    // Has to come first: it makes the folders and the database file that the checks below look at.
    DatabaseFile::ensure(program);
    for (const QString& folder : newFolders)
        QCOMPARE(modeOf(base.filePath(folder)), folderMode);
    const QString database = DatabaseFile::databasePath(program);
    QCOMPARE(modeOf(database), fileMode);

    // The log and its index appear with the first write, with the database's mode.
    RecordStore db;
    // Passes false because ensure() has already made the file. The second store further down
    // passes true and starts without one.
    QVERIFY(db.open(database, false));
    DatabaseTuning::apply(db);
    QVERIFY(db.execute("insert into main_qvzt_com (yps, tel) values (?, ?)", {"张三", "138"}));
    // Read while the connection is open, because SQLite normally removes both files when the last
    // connection closes.
    QCOMPARE(modeOf(database + "-wal"), fileMode);
    QCOMPARE(modeOf(database + "-shm"), fileMode);
    db.close();

    // A file SQLite is allowed to make itself.
    RecordStore made;
    const QString other = base.filePath("made.qvzt");
    QVERIFY(made.open(other, true));
    // SQLite may put off creating a file until it is first used, so a table is made before the
    // mode is read.
    QVERIFY(made.execute("create table t (x)"));
    QCOMPARE(modeOf(other), fileMode);
}

void TestFilePrivacy::backupsOwnerOnly_data()
{
    TestDatabase::addEngineRows();
}

// The automatic backup with its two folders, and a backup into a chosen file;
// in team mode the rows only the recruiters' role may read reach the file.
void TestFilePrivacy::backupsOwnerOnly()
{
    QFETCH(TestDatabase::Engine, engine);
    TestDatabase data(engine);
    QVERIFY2(data.isValid(), qPrintable(data.errorText()));
    data.add("2024-03-05", "张三", "13800001111");
    QTemporaryDir programDir;
    ScriptedPrompts prompts;
    AutoBackup automatic(data.db(), prompts, programDir.path());
    // The outcome is checked first, since the folders and the file below exist only if a backup
    // was really taken.
    QCOMPARE(automatic.take(), AutoBackup::Outcome::Taken);
    QCOMPARE(modeOf(BackupName::folder(programDir.path())), folderMode);
    QCOMPARE(modeOf(automatic.folder()), folderMode);
    const QStringList taken = QDir(automatic.folder()).entryList(QDir::Files);
    // Exactly one file: first() is then sure to be the backup, and no helper file with another
    // mode was left beside it.
    QCOMPARE(taken.size(), 1);
    QCOMPARE(modeOf(QDir(automatic.folder()).filePath(taken.first())), fileMode);

    // Here the folder exists already, so only the file's mode is of interest.
    const QString chosen = programDir.filePath("手动.qvzt");
    QVERIFY(data.db().backupTo(chosen));
    QCOMPARE(modeOf(chosen), fileMode);
}

void TestFilePrivacy::windowCommandsWriteOwnerOnly_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("backup command") << "backup";
    QTest::newRow("export of the view") << "view export";
    QTest::newRow("export of selected records") << "selection export";
    QTest::newRow("workbook export") << "workbook export";
    QTest::newRow("value list") << "value list";
}

// The backup and the export of the view run through the window's button and action, the other
// three call their writers directly. All of them then meet the same check on the path in written.
void TestFilePrivacy::windowCommandsWriteOwnerOnly()
{
    QFETCH(QString, command);
    TestDatabase data;
    QVERIFY(data.isValid());
    const qint64 id = data.add("2024-03-05", "张三", "13800001111");
    ScriptedPrompts prompts;
    WindowFixture program(data.db(), prompts, data.programDir());
    QVERIFY(program.open());
    QVERIFY(program.waitIdle());
    MainWindow& window = program.window();

    QTemporaryDir files;
    QString written = files.filePath("写出");
    QStringList madeFolders;
    if (command == "backup") {
        madeFolders = {BackupName::folder(data.programDir())};
        written = QDir(madeFolders.first()).filePath("备份.qvzt");
        // The answer is queued before the button is triggered, because the command asks for the
        // file name while it runs.
        prompts.queueFileName(written);
        window.triggerToolbarButton(MainWindow::BackupButton);
        // The backup can still be running when the trigger returns, so its end is awaited, for at
        // most 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!program.workbench().editingCommands().isBackingUp(), 20000);
    } else if (command == "view export") {
        prompts.queueFileName(written);
        window.exportViewAction()->trigger();
        QVERIFY(program.waitIdle());
    } else if (command == "selection export") {
        QCOMPARE(SelectionExport::write(data.db(), {id}, written), SelectionExport::Result::Written);
    } else if (command == "workbook export") {
        QCOMPARE(writeWorkbook(written), XlsxExportStream::Result::Written);
    } else {
        QVERIFY(ValueListFile::write(written, u"甲公司\r\n乙公司\r\n"));
    }
    QTRY_VERIFY(QFile::exists(written));
    QCOMPARE(modeOf(written), fileMode);
    // Filled only by the backup command; for the others the loop has nothing to check.
    for (const QString& folder : madeFolders)
        QCOMPARE(modeOf(folder), folderMode);
}

void TestFilePrivacy::replacedFileKeepsItsMode_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<uint>("mode");
    // Five writers with two modes give ten rows. Both modes differ from 0600, so a writer that
    // gives a replaced file the mode of a new one fails in each. The values are unsigned to match
    // the type of the mode column.
    for (const char* writer : {"backup", "export", "selection export", "workbook export", "value list"}) {
        QTest::addRow("%s over a 0640 file", writer) << QString(writer) << 0640u;
        QTest::addRow("%s over a 0644 file", writer) << QString(writer) << 0644u;
    }
}

void TestFilePrivacy::replacedFileKeepsItsMode()
{
    QFETCH(QString, writer);
    QFETCH(uint, mode);
    TestDatabase data;
    QVERIFY(data.isValid());
    const qint64 id = data.add("2024-03-05", "张三", "13800001111");
    QTemporaryDir files;
    const QString path = files.filePath("旧文件");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // Set by chmod() because the umask does not apply to it: the file has exactly the row's bits,
    // whatever open() gave it.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);

    if (writer == "backup")
        QVERIFY(data.db().backupTo(path));
    else if (writer == "export")
        QVERIFY(CsvExporter::writeFile(path, CsvExporter::headerBytes()));
    else if (writer == "selection export")
        QCOMPARE(SelectionExport::write(data.db(), {id}, path), SelectionExport::Result::Written);
    else if (writer == "workbook export")
        QCOMPARE(writeWorkbook(path), XlsxExportStream::Result::Written);
    else
        QVERIFY(ValueListFile::write(path, u"甲公司\r\n"));
    // The old content is the three bytes "old", so a larger file shows that the writer did its
    // work. Without this an untouched file would pass the mode check.
    QVERIFY(QFileInfo(path).size() > 3);  // really replaced
    QCOMPARE(modeOf(path), mode_t(mode));
}

QTEST_MAIN(TestFilePrivacy)
#include "tst_FilePrivacy.moc"
