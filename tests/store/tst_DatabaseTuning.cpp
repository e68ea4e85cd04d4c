/*
 * Checks on temporary files that DatabaseTuning::apply gives the program's own database its index
 * and leaves the bytes of other or damaged files as they were. The refusal cases build a file,
 * keep its bytes, run apply through a RecordStore in an inner scope, then compare the bytes and
 * the folder listing. The case for the program's own file looks at the schema, the query plan and
 * the records after reopening. The last case holds a read open on a second connection and counts
 * the warnings that the refused index gives.
 */
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "FileBytes.h"
#include "TestDatabase.h"
#include "store/DatabaseFile.h"
#include "store/DatabaseTuning.h"

namespace {

// A database file made by another tool, through the engine directly.
bool makeDatabase(const QString& path, const QStringList& statements)
{
    sqlite3* db = nullptr;
    // SQLite may hand back a handle even when opening fails, so a failure is only noted in ok and
    // the function still runs on to the close.
    bool ok = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
              SQLITE_OK;
    // Once ok is false the && skips the remaining statements, so a later one never runs on a
    // half-built schema.
    for (const QString& statement : statements)
        ok = ok && sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // The close stands on the left of && so that it also runs when ok is already false.
    return sqlite3_close_v2(db) == SQLITE_OK && ok;
}

bool hasIndex(RecordStore& db)
{
    // A query that fails gives false too, just like an index that is not there.
    StoreRows rows = db.query(QStringLiteral("select name from sqlite_master where type = 'index' and name = ?"),
                                  {QString::fromLatin1(DatabaseTuning::applicantIndexName)});
    return rows.rewind() && rows.recordCount() == 1;
}

// Qt's message handler is a plain function without user data, so what it collects has to live
// outside the test object. The test clears it before installing the handler.
QStringList warnings;

void collectWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        warnings << message;
}

}  // namespace

class TestDatabaseTuning : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void otherFilesStayByteForByte_data();
    void otherFilesStayByteForByte();
    void damagedRecordsStayByteForByte();
    void ownFileGetsTheIndexAndKeepsRecords();
    void refusedStepIsReportedOnce();
};

void TestDatabaseTuning::otherFilesStayByteForByte_data()
{
    // Each row makes the file at the given path and may return false on failure.
    QTest::addColumn<std::function<bool(const QString&)>>("make");

    // SQLite takes a zero-length file for a new, empty database, so opening it succeeds and a
    // first write would turn it into a real one.
    QTest::newRow("zero-length file") << std::function<bool(const QString&)>(
        [](const QString& path) { return writeAll(path, QByteArray()); });
    QTest::newRow("not a database") << std::function<bool(const QString&)>([](const QString& path) {
        QByteArray bytes;
        // A fixed pattern instead of random bytes: i = 0 gives 11, i = 1 gives 48, i = 7 gives 270
        // & 0xFF = 14. The first bytes therefore never form SQLite's file header.
        for (int i = 0; i < 4096; ++i)
            bytes.append(char((i * 37 + 11) & 0xFF));
        return writeAll(path, bytes);
    });
    QTest::newRow("another program's database") << std::function<bool(const QString&)>([](const QString& path) {
        return makeDatabase(path, {"create table people (id integer primary key, name text, tel text)",
                                   "insert into people (name, tel) values ('张三', '138')"});
    });
    // The table name alone matches here; only a look at the columns tells this file from the
    // program's own.
    QTest::newRow("table of that name, other columns") << std::function<bool(const QString&)>([](const QString& path) {
        return makeDatabase(path, {"create table main_qvzt_com (id integer primary key, yps text, tel text)",
                                   "insert into main_qvzt_com (yps, tel) values ('张三', '138')"});
    });
    QTest::newRow("records table with an eleventh column")
        << std::function<bool(const QString&)>([](const QString& path) {
               return makeDatabase(path, {QString::fromLatin1(DatabaseFile::createTableStatement),
                                          "alter table main_qvzt_com add column extra text"});
           });
    // Closing the only connection copies the log back and removes it, so the bytes taken
    // afterwards hold the whole database.
    QTest::newRow("another program's database in log mode")
        << std::function<bool(const QString&)>([](const QString& path) {
               return makeDatabase(path, {"pragma journal_mode=wal", "create table people (name text)",
                                          "insert into people values ('张三')"});
           });
}

void TestDatabaseTuning::otherFilesStayByteForByte()
{
    QFETCH(std::function<bool(const QString&)>, make);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hrdate.qvzt"));
    QVERIFY(make(path));
    const QByteArray before = readAll(path);

    {
        // The store lives in an inner scope, so that whatever its closing writes or leaves behind
        // has happened before the comparison.
        RecordStore db;
        QVERIFY(db.open(path, false));
        QVERIFY(!DatabaseTuning::apply(db));
        // What the program does next: a read that finds no records table.
        db.query(QStringLiteral("select * from main_qvzt_com")).rewind();
    }
    QCOMPARE(readAll(path), before);
    // The listing catches side files, such as a "-wal" or "-journal" next to the database, which
    // the byte comparison cannot see.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"hrdate.qvzt"});
}

void TestDatabaseTuning::damagedRecordsStayByteForByte()
{
    // The records table is there, but pages among its records are overwritten: the
    // index cannot be built, and the file must not be switched to the log either.
    TestDatabase data;
    QVERIFY(data.isValid());
    // One transaction around all the inserts spares 3000 separate commits. The many records spread
    // the table over enough pages to have some in the middle.
    QVERIFY(data.db().execute("begin"));
    for (int i = 0; i < 3000; ++i)
        QVERIFY(data.add("2024-03-05", QStringLiteral("应聘者%1").arg(i), "138") > 0);
    QVERIFY(data.db().execute("commit"));
    QVERIFY(data.damageMiddlePages());
    // The file is closed before its bytes are taken, so they are the damaged state at rest that
    // apply has to leave alone.
    data.db().close();
    const QByteArray before = readAll(data.path());

    {
        RecordStore db;
        QVERIFY(db.open(data.path(), false));
        // ignoreMessage also demands the message: the test fails if no warning that matches the
        // index name comes before it ends.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(DatabaseTuning::applicantIndexName));
        QVERIFY(!DatabaseTuning::apply(db));
    }
    QCOMPARE(readAll(data.path()), before);
    QCOMPARE(QDir(QFileInfo(data.path()).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"hrdate.qvzt"});
}

void TestDatabaseTuning::ownFileGetsTheIndexAndKeepsRecords()
{
    TestDatabase data;
    QVERIFY(data.isValid());
    QVERIFY(data.add("2024-03-05", "张三", "138") > 0);
    QVERIFY(DatabaseTuning::apply(data.db()));
    QVERIFY(hasIndex(data.db()));
    // This record comes after the index, so the reopened file must show one record from before the
    // tuning and one from after it.
    QVERIFY(data.add("2024-03-06", "李四", "139") > 0);

    // The applicant lookup of every save and import line uses it.
    StoreRows plan =
        data.db().query("explain query plan select id from main_qvzt_com where yps = ? and tel = ?", {"张三", "138"});
    QVERIFY(plan.rewind());
    // A plan can have several rows, so their details are joined and the index may be named in any
    // of them.
    QString details;
    for (plan.moveNext(); !plan.atEnd(); plan.moveNext())
        details += plan.readText(u"detail");
    QVERIFY2(details.contains(QLatin1String(DatabaseTuning::applicantIndexName)), qPrintable(details));
    data.db().close();

    // Every committed record is there after reopening, and tuning a tuned file
    // again changes nothing.
    RecordStore reopened;
    QVERIFY(reopened.open(data.path(), false));
    QVERIFY(DatabaseTuning::apply(reopened));
    QVERIFY(hasIndex(reopened));
    StoreRows rows = reopened.query("select yps from main_qvzt_com order by id");
    QVERIFY(rows.rewind());
    QCOMPARE(rows.recordCount(), 2);
    rows.moveNext();
    QCOMPARE(rows.readText(u"yps"), QStringLiteral("张三"));
    rows.moveNext();
    QCOMPARE(rows.readText(u"yps"), QStringLiteral("李四"));
}

void TestDatabaseTuning::refusedStepIsReportedOnce()
{
    TestDatabase data;
    QVERIFY(data.isValid());
    QVERIFY(data.add("2024-03-05", "张三", "138") > 0);

    // Another connection in the middle of a read: the index cannot be written.
    RecordStore reader;
    QVERIFY(reader.open(data.path(), false));
    StoreRows reading = reader.query("select * from main_qvzt_com");
    QVERIFY(reading.start());

    warnings.clear();
    // The handler holds for the whole process. It is put back before the first check, because a
    // failing QVERIFY returns at once and would leave it installed.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarning);
    const bool tuned = DatabaseTuning::apply(data.db());
    qInstallMessageHandler(previous);
    QVERIFY(!tuned);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(QLatin1String(DatabaseTuning::applicantIndexName)),
             qPrintable(warnings.first()));
    QVERIFY(!warnings.first().contains(u'\n'));

    // The read had to stay open until apply returned. Only now is it ended, and the index must be
    // absent and the one record still there.
    reading.close();
    QVERIFY(!hasIndex(data.db()));
    QCOMPARE(data.count(), 1);
}

QTEST_GUILESS_MAIN(TestDatabaseTuning)
#include "tst_DatabaseTuning.moc"
