/*
 * Checks the creation of the applicants' database inside a program folder. ensure is given that
 * folder, makes the data folder and the database file when they are missing, and leaves a database
 * file that is already there alone, whatever it holds. The tests take no result from it, so they
 * look at the disk, the raw header bytes and the rows read through a RecordStore. Apart from the
 * comparison of path strings, each test works in its own temporary folder.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "FileBytes.h"
#include "store/DatabaseFile.h"
#include "store/RecordStore.h"

namespace {

QString firstText(RecordStore& db, const QString& sql)
{
    StoreRows set = db.query(sql);
    return set.rewind() && set.moveNext() ? set.textAt(0) : QStringLiteral("<no row>");
}

}  // namespace

class TestDatabaseFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void paths();
    void freshFolderGetsTheEmptyDatabase();
    void freshDatabaseHeader();
    void firstRecordGetsIdOne();
    void existingDataFolderKeepsItsFiles();
    void existingFileIsLeftByteForByte_data();
    void existingFileIsLeftByteForByte();
    void existingDatabaseKeepsItsRecords();
    void unusableFolderReportsNothing();
};

void TestDatabaseFile::paths()
{
    QCOMPARE(DatabaseFile::dataDirectory(QStringLiteral("/opt/招聘")), QStringLiteral("/opt/招聘/date"));
    QCOMPARE(DatabaseFile::databasePath(QStringLiteral("/opt/招聘")), QStringLiteral("/opt/招聘/date/hrdate.qvzt"));
}

void TestDatabaseFile::freshFolderGetsTheEmptyDatabase()
{
    QTemporaryDir program;
    DatabaseFile::ensure(program.path());

    const QString path = DatabaseFile::databasePath(program.path());
    QVERIFY(QFile::exists(path));
    // Only the finished file: nothing half-made is left beside it.
    QCOMPARE(QDir(DatabaseFile::dataDirectory(program.path())).entryList(QDir::Files | QDir::Hidden),
             QStringList{"hrdate.qvzt"});
    // Applicants' data: its owner's alone, never readable by other users.
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    RecordStore db;
    QVERIFY(db.open(path, false));
    // Descending type puts table before index, which fixes the order of the two rows read below.
    StoreRows set = db.query(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type DESC"));
    QVERIFY(set.rewind());
    // Two entries also rule out AUTOINCREMENT, for which SQLite would add a sqlite_sequence table.
    QCOMPARE(set.recordCount(), 2);
    QVERIFY(set.moveNext());
    QCOMPARE(set.readText(u"type"), QStringLiteral("table"));
    QCOMPARE(set.readText(u"name"), QStringLiteral("main_qvzt_com"));
    // SQLite keeps the text of the create statement, so this compares the column definitions
    // character for character, spacing included.
    QCOMPARE(set.readText(u"sql"), QString::fromLatin1(DatabaseFile::createTableStatement));
    QVERIFY(set.moveNext());
    QCOMPARE(set.readText(u"type"), QStringLiteral("index"));
    // SQLite makes this index itself for a UNIQUE or PRIMARY KEY constraint in the table; no
    // create index statement is behind it.
    QCOMPARE(set.readText(u"name"), QStringLiteral("sqlite_autoindex_main_qvzt_com_1"));

    QCOMPARE(firstText(db, QStringLiteral("PRAGMA page_size")), QStringLiteral("1024"));
    QCOMPARE(firstText(db, QStringLiteral("PRAGMA encoding")), QStringLiteral("UTF-8"));
    QCOMPARE(firstText(db, QStringLiteral("PRAGMA auto_vacuum")), QStringLiteral("0"));
    QCOMPARE(firstText(db, QStringLiteral("PRAGMA user_version")), QStringLiteral("0"));
    QCOMPARE(firstText(db, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    QCOMPARE(firstText(db, QStringLiteral("SELECT count(*) FROM main_qvzt_com")), QStringLiteral("0"));
}

void TestDatabaseFile::freshDatabaseHeader()
{
    QTemporaryDir program;
    DatabaseFile::ensure(program.path());
    const QByteArray header = readAll(DatabaseFile::databasePath(program.path())).left(100);
    QCOMPARE(header.size(), 100);
    // The explicit length keeps the closing zero byte, the sixteenth of the signature; without it
    // the expected array would end after 15 bytes.
    QCOMPARE(header.left(16), QByteArray("SQLite format 3\0", 16));
    // The header stores numbers high byte first: bytes 04 00 at offset 16 read as 1024.
    QCOMPARE(qFromBigEndian<quint16>(header.constData() + 16), quint16(1024));  // page size
    QCOMPARE(qFromBigEndian<quint32>(header.constData() + 44), quint32(4));     // schema format
    QCOMPARE(qFromBigEndian<quint32>(header.constData() + 56), quint32(1));     // text encoding UTF-8
}

void TestDatabaseFile::firstRecordGetsIdOne()
{
    QTemporaryDir program;
    DatabaseFile::ensure(program.path());
    RecordStore db;
    QVERIFY(db.open(DatabaseFile::databasePath(program.path()), false));
    QVERIFY(db.execute(QStringLiteral("INSERT INTO main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {"2024-03-05", "", "", "张三", "0123", "", "否", "", "否"}));
    // Columns are read by name, hence the alias. typeof tells how the value is stored, so a date
    // turned into a number would show.
    StoreRows set = db.query(QStringLiteral("SELECT id, addtime, typeof(addtime) AS t FROM main_qvzt_com"));
    QVERIFY(set.rewind());
    QVERIFY(set.moveNext());
    QCOMPARE(set.readInteger(u"id"), 1);
    QCOMPARE(set.readText(u"addtime"), QStringLiteral("2024-03-05"));
    QCOMPARE(set.readText(u"t"), QStringLiteral("text"));
}

void TestDatabaseFile::existingDataFolderKeepsItsFiles()
{
    QTemporaryDir program;
    const QString dataDir = DatabaseFile::dataDirectory(program.path());
    QVERIFY(QDir().mkpath(dataDir));
    QFile list(dataDir + QStringLiteral("/主体.txt"));
    // Opened without the Text flag, so the line end goes to disk as written on any platform.
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("\xc4\xb3\xb9\xab\xcb\xbe\r\n");
    list.close();

    DatabaseFile::ensure(program.path());
    QVERIFY(QFile::exists(DatabaseFile::databasePath(program.path())));
    QCOMPARE(readAll(dataDir + QStringLiteral("/主体.txt")), QByteArray("\xc4\xb3\xb9\xab\xcb\xbe\r\n"));
}

void TestDatabaseFile::existingFileIsLeftByteForByte_data()
{
    QTest::addColumn<QByteArray>("content");
    // SQLite takes a zero-length file for a new database, yet ensure must not fill it: existence
    // decides, not content.
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("garbage") << QByteArray("not a database at all \x01\x02\xff", 25);
    QTest::newRow("foreign SQLite header only") << QByteArray("SQLite format 3\0", 16);
}

void TestDatabaseFile::existingFileIsLeftByteForByte()
{
    QFETCH(QByteArray, content);
    QTemporaryDir program;
    QVERIFY(QDir().mkpath(DatabaseFile::dataDirectory(program.path())));
    const QString path = DatabaseFile::databasePath(program.path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    // Closing flushes QFile's buffer; otherwise ensure might meet a file still without its
    // content.
    file.close();

    DatabaseFile::ensure(program.path());
    QCOMPARE(readAll(path), content);
    QCOMPARE(QDir(DatabaseFile::dataDirectory(program.path())).entryList(QDir::Files | QDir::Hidden),
             QStringList{"hrdate.qvzt"});
}

void TestDatabaseFile::existingDatabaseKeepsItsRecords()
{
    QTemporaryDir program;
    DatabaseFile::ensure(program.path());
    const QString path = DatabaseFile::databasePath(program.path());
    {
        // The inner block ends this store's life before the bytes are read, so the two readings
        // are compared with no store of the test in between.
        RecordStore db;
        QVERIFY(db.open(path, false));
        QVERIFY(db.execute(QStringLiteral("INSERT INTO main_qvzt_com (yps) VALUES ('张三')")));
    }
    const QByteArray before = readAll(path);

    DatabaseFile::ensure(program.path());
    QCOMPARE(readAll(path), before);
    RecordStore db;
    QVERIFY(db.open(path, false));
    QCOMPARE(firstText(db, QStringLiteral("SELECT yps FROM main_qvzt_com")), QStringLiteral("张三"));
}

void TestDatabaseFile::unusableFolderReportsNothing()
{
    // The data folder's name is taken by a file: nothing can be made, and the
    // failure shows up only when the database is opened.
    QTemporaryDir program;
    QFile blocker(DatabaseFile::dataDirectory(program.path()));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    DatabaseFile::ensure(program.path());
    RecordStore db;
    QVERIFY(!db.open(DatabaseFile::databasePath(program.path()), false));
    // The blocker is still the only entry: the failed attempt left no temporary file or folder
    // beside it.
    QCOMPARE(QDir(program.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"date"});
}

QTEST_GUILESS_MAIN(TestDatabaseFile)
#include "tst_DatabaseFile.moc"
