/*
 * Exercises the store on SQLite files and in-memory databases inside one temporary folder, judging
 * each result by what can be read back afterwards. A test typically opens a store, writes to it,
 * calls open, close, backupTo or checkpoint, and then inspects the outcome through a second store
 * or the raw file bytes. The folder belongs to the test object and is shared by the whole run, so
 * each test picks file names of its own. The helpers report trouble as ordinary values, which
 * makes a failed comparison show what went wrong.
 */
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "FileBytes.h"
#include "store/RecordStore.h"

namespace {

// Inserts leave id out: SQLite numbers an INTEGER PRIMARY KEY by itself.
const QString createPeople =
    QStringLiteral("CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT, tel VARCHAR (20))");

// Gives -1 when the query fails, for instance on a missing table, so that case stays distinct from
// an empty table's 0. The table name is joined into the text because SQL cannot bind an identifier
// as a parameter.
int count(RecordStore& db, const QString& table)
{
    StoreRows set = db.query(QStringLiteral("SELECT count(*) AS n FROM ") + table);
    return set.rewind() && set.moveNext() ? int(set.readInteger(u"n")) : -1;
}

// Looks at the file through a store of its own, so the answer comes from what was written out
// rather than from the tested store's memory. It opens without creating: a missing file then gives
// "cannot open" instead of a new empty database that would pass. SQLite answers "ok" for a sound
// file.
QString integrity(const QString& path)
{
    RecordStore db;
    if (!db.open(path, false))
        return QStringLiteral("cannot open");
    StoreRows set = db.query(QStringLiteral("PRAGMA integrity_check"));
    return set.rewind() && set.moveNext() ? set.textAt(0) : QStringLiteral("cannot check");
}

// A garbage file sized like a small database, so that the engine reads a page.
QByteArray garbage()
{
    QByteArray bytes;
    // The bytes are the same on every call, so a test can compare a file with a fresh garbage()
    // later. The first are 11, 48, 85 and 122; at i = 7 the sum is 270 and wraps to 14. They do
    // not match the header text SQLite expects, so the file is no database to it.
    for (int i = 0; i < 4096; ++i)
        bytes.append(char((i * 37 + 11) & 0xFF));
    return bytes;
}

}  // namespace

// The embedded file's own side of the store: opening and closing files, a
// damaged file, backups and the checkpoint. What the store promises on either
// engine (row sets, statements, binding) is in tst_StorePromises.
class TestRecordStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openMissingFileWithoutCreateFailsAndCreatesNothing();
    void openWithCreateMakesTheFile();
    void openEmptyPathFails();
    void openClosesTheDatabaseHeldBefore();
    void closeEndsIsOpen();
    void executeWithoutDatabaseFails();
    void damagedFileOpensButNothingRuns();
    void backupCopiesTheRows();
    void backupReplacesAnExistingTarget();
    void backupOfWalDatabase();
    void backupWhileAnotherThreadWrites();
    void failedBackupLeavesTargetUntouched();
    void backupIntoMissingFolderFails();
    void backupIntoUnwritableFolderFails();
    void backupOverItsOwnFileIsRefused();
    void checkpointWithoutALog();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Removed with its contents when the test object goes. Files of earlier tests are still there
    // while later ones run.
    QTemporaryDir m_dir;
};

void TestRecordStore::openMissingFileWithoutCreateFailsAndCreatesNothing()
{
    RecordStore db;
    const QString missing = path(QStringLiteral("missing.qvzt"));
    QVERIFY(!db.open(missing, false));
    QVERIFY(!db.isOpen());
    QVERIFY(!QFile::exists(missing));
    // SQLite would name a rollback journal this way; the failed open must not leave one either.
    QVERIFY(!QFile::exists(missing + "-journal"));
}

void TestRecordStore::openWithCreateMakesTheFile()
{
    RecordStore db;
    const QString created = path(QStringLiteral("新建.qvzt"));
    QVERIFY(db.open(created, true));
    QVERIFY(db.isOpen());
    QVERIFY(db.execute(createPeople));
    QVERIFY(QFile::exists(created));
}

void TestRecordStore::openEmptyPathFails()
{
    RecordStore db;
    QVERIFY(!db.open(QString(), true));
    QVERIFY(!db.isOpen());
}

void TestRecordStore::openClosesTheDatabaseHeldBefore()
{
    const QString first = path(QStringLiteral("first.db"));
    RecordStore db;
    QVERIFY(db.open(first, true));
    QVERIFY(db.execute(createPeople));

    // A failed open still gives up the database held before; the store does not fall back to it.
    QVERIFY(!db.open(path(QStringLiteral("not-there.db")), false));
    QVERIFY(!db.isOpen());

    // An in-memory database opens even with creation turned off, as there is no file to be
    // missing.
    QVERIFY(db.open(QStringLiteral(":memory:"), false));
    QCOMPARE(count(db, QStringLiteral("people")), -1);  // the other database's table is gone
}

void TestRecordStore::closeEndsIsOpen()
{
    RecordStore db;
    QVERIFY(db.open(QStringLiteral(":memory:"), false));
    // This row set outlives the connection it came from: its own close comes after the store's and
    // has to cope with that.
    StoreRows leftOpen = db.query(QStringLiteral("SELECT 1"));
    db.close();
    QVERIFY(!db.isOpen());
    QVERIFY(!db.execute(QStringLiteral("SELECT 1")));
    leftOpen.close();
}

void TestRecordStore::executeWithoutDatabaseFails()
{
    RecordStore db;
    QVERIFY(!db.execute(QStringLiteral("SELECT 1")));
    QVERIFY(!db.isOpen());
}

void TestRecordStore::damagedFileOpensButNothingRuns()
{
    const QString damaged = path(QStringLiteral("damaged.qvzt"));
    QVERIFY(writeAll(damaged, garbage()));

    RecordStore db;
    // SQLite reads the header only when a statement needs it, so opening succeeds and the damage
    // shows at the first query.
    QVERIFY(db.open(damaged, false));
    StoreRows set = db.query(QStringLiteral("SELECT * FROM main_qvzt_com"));
    QVERIFY(!set.rewind());
    // A set that failed to start looks empty and already at its end, so a loop over it stops at
    // once.
    QCOMPARE(set.recordCount(), 0);
    QVERIFY(set.atEnd());
    QVERIFY(!db.execute(QStringLiteral("CREATE TABLE t (v)")));
    QVERIFY(!db.execute(QStringLiteral("INSERT INTO main_qvzt_com (yps) VALUES ('a')")));
    db.close();
    // Neither the failed statements nor the close may have altered a byte of the damaged file.
    QCOMPARE(readAll(damaged), garbage());
}

void TestRecordStore::backupCopiesTheRows()
{
    RecordStore db;
    QVERIFY(db.open(path(QStringLiteral("source.db")), true));
    QVERIFY(db.execute(createPeople));
    // Enough rows for several pages, in one commit.
    QVERIFY(
        db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                                  "INSERT INTO people (name) SELECT '张三' || i FROM n")));
    // The folder has to exist first: backupTo does not make one, as backupIntoMissingFolderFails
    // shows.
    QDir().mkpath(path(QStringLiteral("数据库备份")));
    const QString target = path(QStringLiteral("数据库备份/hrdate-2024-03-05.qvzt"));
    QVERIFY(db.backupTo(target));

    QCOMPARE(integrity(target), QStringLiteral("ok"));
    RecordStore copy;
    QVERIFY(copy.open(target, false));
    QCOMPARE(count(copy, QStringLiteral("people")), 500);
    // Applicants' data: its owner's alone, never readable by other users.
    QCOMPARE(QFile::permissions(target) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // Nothing but the copy is left in the folder.
    QCOMPARE(QDir(path(QStringLiteral("数据库备份"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{"hrdate-2024-03-05.qvzt"});
}

void TestRecordStore::backupReplacesAnExistingTarget()
{
    RecordStore db;
    QVERIFY(db.open(QStringLiteral(":memory:"), false));
    QVERIFY(db.execute(createPeople));
    QVERIFY(db.execute(QStringLiteral("INSERT INTO people (name) VALUES ('张三')")));
    const QString target = path(QStringLiteral("replaced.qvzt"));
    QVERIFY(writeAll(target, garbage()));
    // ReadGroup is the telling bit: a backup to a new name does not have it, so finding it
    // afterwards proves the replaced file's permissions were carried over. The User flags are
    // listed beside the Owner ones because Qt reports both for a file the current user owns, and
    // the comparison is exact.
    const QFileDevice::Permissions chosen = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                            QFileDevice::WriteUser | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(target, chosen));

    QVERIFY(db.backupTo(target));
    QCOMPARE(QFile::permissions(target), chosen);
    QCOMPARE(integrity(target), QStringLiteral("ok"));
    RecordStore copy;
    QVERIFY(copy.open(target, false));
    QCOMPARE(count(copy, QStringLiteral("people")), 1);
}

void TestRecordStore::backupOfWalDatabase()
{
    RecordStore db;
    QVERIFY(db.open(path(QStringLiteral("wal.db")), true));
    StoreRows mode = db.query(QStringLiteral("PRAGMA journal_mode=WAL"));
    QVERIFY(mode.rewind() && mode.moveNext());
    QCOMPARE(mode.textAt(0), QStringLiteral("wal"));
    mode.close();
    QVERIFY(db.execute(createPeople));
    for (int i = 0; i < 50; ++i)
        QVERIFY(db.execute(QStringLiteral("INSERT INTO people (name) VALUES ('x')")));

    // The rows are still in the write-ahead log, not in the main file.
    const QString target = path(QStringLiteral("wal-copy.db"));
    QVERIFY(db.backupTo(target));
    QCOMPARE(integrity(target), QStringLiteral("ok"));
    RecordStore copy;
    QVERIFY(copy.open(target, false));
    QCOMPARE(count(copy, QStringLiteral("people")), 50);
}

void TestRecordStore::backupWhileAnotherThreadWrites()
{
    RecordStore db;
    QVERIFY(db.open(path(QStringLiteral("busy.db")), true));
    QVERIFY(db.execute(createPeople));

    // Shared between the two threads without a lock, hence atomic.
    std::atomic<bool> stop = false;
    std::atomic<int> written = 0;
    std::atomic<int> failedWrites = 0;
    std::thread writer([&] {
        while (!stop) {
            if (db.execute(QStringLiteral("INSERT INTO people (name, tel) VALUES (?, ?)"), {"张三", "13800138000"})) {
                ++written;
            } else {
                ++failedWrites;
            }
        }
    });
    // Waits for 20 counted rows, so that the first copy already has content and the final lower
    // bound of 20 holds.
    while (written < 20)
        std::this_thread::yield();

    int lastCount = 0;
    for (int i = 0; i < 5; ++i) {
        const QString target = path(QStringLiteral("busy-copy-%1.db").arg(i));
        const bool ok = db.backupTo(target);
        // Read after the backup has returned, which makes it an upper bound for the rows copied.
        // The extra 1 below covers a row that is committed but not yet counted: a copy may hold 41
        // rows while written still says 40. Rows are never deleted, so no copy may hold fewer than
        // the one before.
        const int before = written;
        QVERIFY(ok);
        QCOMPARE(integrity(target), QStringLiteral("ok"));
        RecordStore copy;
        QVERIFY(copy.open(target, false));
        const int rows = count(copy, QStringLiteral("people"));
        QVERIFY2(rows >= lastCount && rows <= before + 1, qPrintable(QStringLiteral("%1 rows").arg(rows)));
        lastCount = rows;
    }
    // Must come before the join, since the writer loops until it sees this.
    stop = true;
    writer.join();
    // A running backup must not make the other thread's inserts fail, for instance as locked.
    QCOMPARE(failedWrites.load(), 0);
    QVERIFY(lastCount >= 20);
}

void TestRecordStore::failedBackupLeavesTargetUntouched()
{
    // The source cannot be read: the copy fails after the new file was begun.
    const QString damaged = path(QStringLiteral("unreadable.db"));
    QVERIFY(writeAll(damaged, garbage()));
    RecordStore db;
    QVERIFY(db.open(damaged, false));

    // A folder of its own lets the listing at the end reveal any leftover of the failed copy,
    // hidden files included.
    QDir().mkpath(path(QStringLiteral("kept")));
    const QString target = path(QStringLiteral("kept/old-backup.qvzt"));
    const QByteArray old = "an older backup";
    QVERIFY(writeAll(target, old));

    QVERIFY(!db.backupTo(target));
    QCOMPARE(readAll(target), old);
    QCOMPARE(QDir(path(QStringLiteral("kept"))).entryList(QDir::Files | QDir::Hidden), QStringList{"old-backup.qvzt"});
}

void TestRecordStore::backupIntoMissingFolderFails()
{
    RecordStore db;
    QVERIFY(db.open(QStringLiteral(":memory:"), false));
    QVERIFY(!db.backupTo(path(QStringLiteral("no-such-folder/copy.db"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("no-such-folder"))));

    // A store with nothing open has nothing to copy, and must not leave an empty target behind.
    RecordStore closed;
    QVERIFY(!closed.backupTo(path(QStringLiteral("closed-copy.db"))));
    QVERIFY(!QFile::exists(path(QStringLiteral("closed-copy.db"))));
}

void TestRecordStore::backupIntoUnwritableFolderFails()
{
    // A folder that is a regular file refuses every user, root included.
    const QString notAFolder = path(QStringLiteral("not-a-folder"));
    QVERIFY(writeAll(notAFolder, "a plain file"));
    // The shared folder holds other tests' files too, so the listing is compared with this earlier
    // one rather than with a fixed list.
    const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    RecordStore db;
    QVERIFY(db.open(QStringLiteral(":memory:"), false));
    QVERIFY(db.execute(createPeople));
    QVERIFY(!db.backupTo(notAFolder + QStringLiteral("/old.qvzt")));
    QCOMPARE(readAll(notAFolder), QByteArray("a plain file"));
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

void TestRecordStore::checkpointWithoutALog()
{
    RecordStore closed;
    QVERIFY(!closed.checkpoint());

    // A file in the rollback journal mode has no log: its file already holds everything.
    const QString plain = path(QStringLiteral("plain.db"));
    RecordStore db;
    QVERIFY(db.open(plain, true));
    QVERIFY(db.execute(createPeople));
    // Having nothing to move counts as success, unlike the closed store above, and the call must
    // not bring a log into being.
    QVERIFY(db.checkpoint());
    QVERIFY(!QFile::exists(plain + QStringLiteral("-wal")));
}

void TestRecordStore::backupOverItsOwnFileIsRefused()
{
    const QString own = path(QStringLiteral("own.db"));
    RecordStore db;
    QVERIFY(db.open(own, true));
    QVERIFY(db.execute(createPeople));
    QVERIFY(db.execute(QStringLiteral("INSERT INTO people (name) VALUES ('张三')")));

    QVERIFY(!db.backupTo(own));
    // The refusal must leave the store usable: this second row joins the first, giving 2.
    QVERIFY(db.execute(QStringLiteral("INSERT INTO people (name) VALUES ('李四')")));
    QCOMPARE(count(db, QStringLiteral("people")), 2);
    // Closed first, so that the check reads the file as the store left it on disk.
    db.close();
    QCOMPARE(integrity(own), QStringLiteral("ok"));
}

// These tests need no window system, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestRecordStore)
#include "tst_RecordStore.moc"
