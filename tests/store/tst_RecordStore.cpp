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

const QString createPeople =
    QStringLiteral("CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT, tel VARCHAR (20))");

int count(RecordStore& db, const QString& table)
{
    StoreRows set = db.query(QStringLiteral("SELECT count(*) AS n FROM ") + table);
    return set.rewind() && set.moveNext() ? int(set.readInteger(u"n")) : -1;
}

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
    for (int i = 0; i < 4096; ++i)
        bytes.append(char((i * 37 + 11) & 0xFF));
    return bytes;
}

}  // namespace

class TestRecordStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openMissingFileWithoutCreateFailsAndCreatesNothing();
    void openWithCreateMakesTheFile();
    void openEmptyPathFails();
    void openClosesTheDatabaseHeldBefore();
    void closeEndsIsOpen();
    void execute_data();
    void execute();
    void executeWithoutDatabaseFails();
    void failedStatementLeavesEarlierOnesCommitted();
    void binding_data();
    void binding();
    void unsupportedParameterTypeFails();
    void likePatternIsBound_data();
    void likePatternIsBound();
    void unpreparableQueryGivesEmptyRecordSet_data();
    void unpreparableQueryGivesEmptyRecordSet();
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
    QTemporaryDir m_dir;
};

void TestRecordStore::openMissingFileWithoutCreateFailsAndCreatesNothing()
{
    RecordStore db;
    const QString missing = path(QStringLiteral("missing.qvzt"));
    QVERIFY(!db.open(missing, false));
    QVERIFY(!db.isOpen());
    QVERIFY(!QFile::exists(missing));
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

    QVERIFY(!db.open(path(QStringLiteral("not-there.db")), false));
    QVERIFY(!db.isOpen());

    QVERIFY(db.open(QStringLiteral(":memory:"), false));
    QCOMPARE(count(db, QStringLiteral("people")), -1);  // the other database's table is gone
}

void TestRecordStore::closeEndsIsOpen()
{
    RecordStore db;
    QVERIFY(db.open(QStringLiteral(":memory:"), false));
    StoreRows leftOpen = db.query(QStringLiteral("SELECT 1"));
    db.close();
    QVERIFY(!db.isOpen());
    QVERIFY(!db.execute(QStringLiteral("SELECT 1")));
    leftOpen.close();
}

void TestRecordStore::execute_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("rowsAfter");

    const QVariantList none;
    QTest::newRow("insert") << "INSERT INTO people (name) VALUES ('张三')" << none << true << 2;
    QTest::newRow("insert with parameters")
        << "INSERT INTO people (name, tel) VALUES (?, ?)" << QVariantList{"张三", "0123"} << true << 2;
    QTest::newRow("update touching no row") << "UPDATE people SET name = 'x' WHERE id = 99" << none << true << 1;
    QTest::newRow("delete") << "DELETE FROM people WHERE id = ?" << QVariantList{1} << true << 0;
    QTest::newRow("statement with rows runs to its end") << "SELECT * FROM people" << none << true << 1;
    QTest::newRow("two statements both run")
        << "INSERT INTO people (name) VALUES ('a'); INSERT INTO people (name) VALUES ('b');" << none << true << 3;
    QTest::newRow("parameters spread over two statements")
        << "INSERT INTO people (name) VALUES (?); INSERT INTO people (name) VALUES (?)" << QVariantList{"a", "b"}
        << true << 3;
    QTest::newRow("empty statement") << "" << none << false << 1;
    QTest::newRow("only white space") << "  \r\n " << none << false << 1;
    QTest::newRow("only a comment") << "-- nothing" << none << false << 1;
    QTest::newRow("syntax error") << "INSERT INTO people VALUES (" << none << false << 1;
    QTest::newRow("unknown table") << "INSERT INTO nobody (name) VALUES ('a')" << none << false << 1;
    QTest::newRow("duplicate primary key") << "INSERT INTO people (id, name) VALUES (1, 'x')" << none << false << 1;
    QTest::newRow("too few parameters") << "INSERT INTO people (name, tel) VALUES (?, ?)" << QVariantList{"a"} << false
                                        << 1;
    QTest::newRow("too many parameters") << "INSERT INTO people (name) VALUES (?)" << QVariantList{"a", "b"} << false
                                         << 1;
    QTest::newRow("engine error while running")
        << "INSERT INTO people (name) VALUES (abs(-9223372036854775807 - 1))" << none << false << 1;
}

void TestRecordStore::execute()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(bool, ok);
    QFETCH(int, rowsAfter);

    RecordStore db;
    QVERIFY(db.open(QStringLiteral(":memory:"), false));
    QVERIFY(db.execute(createPeople));
    QVERIFY(db.execute(QStringLiteral("INSERT INTO people (name) VALUES ('first')")));

    QCOMPARE(db.execute(sql, params), ok);
    QCOMPARE(count(db, QStringLiteral("people")), rowsAfter);
}

void TestRecordStore::executeWithoutDatabaseFails()
{
    RecordStore db;
    QVERIFY(!db.execute(QStringLiteral("SELECT 1")));
    QVERIFY(!db.isOpen());
}

void TestRecordStore::failedStatementLeavesEarlierOnesCommitted()
{
    // Each statement commits by itself: a failure later in the text does not undo
    // what already ran, and what comes after the failure does not run.
    RecordStore db;
    QVERIFY(db.open(QStringLiteral(":memory:"), false));
    QVERIFY(db.execute(createPeople));
    QVERIFY(
        !db.execute(QStringLiteral("INSERT INTO people (name) VALUES ('kept'); INSERT INTO nobody VALUES (1); "
                                   "INSERT INTO people (name) VALUES ('never')")));
    StoreRows set = db.query(QStringLiteral("SELECT name FROM people"));
    QVERIFY(set.rewind());
    QCOMPARE(set.recordCount(), 1);
    QVERIFY(set.moveNext());
    QCOMPARE(set.readText(u"name"), QStringLiteral("kept"));
}

void TestRecordStore::binding_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("quoted");

    QTest::newRow("null QVariant is NULL") << QVariant() << "null"
                                           << "NULL";
    QTest::newRow("typed null is NULL") << QVariant(QMetaType::fromType<qint64>()) << "null"
                                        << "NULL";
    QTest::newRow("empty QString is empty text") << QVariant(QString("")) << "text"
                                                 << "''";
    QTest::newRow("null QString is empty text") << QVariant(QString()) << "text"
                                                << "''";
    QTest::newRow("text") << QVariant(QString("abc")) << "text"
                          << "'abc'";
    QTest::newRow("apostrophe stays one value") << QVariant(QString("it's")) << "text"
                                                << "'it''s'";
    QTest::newRow("Chinese text") << QVariant(QString("张三")) << "text"
                                  << "'张三'";
    QTest::newRow("rare character") << QVariant(QString("𠮷")) << "text"
                                    << "'𠮷'";
    QTest::newRow("telephone keeps its leading zero") << QVariant(QString("0123")) << "text"
                                                      << "'0123'";
    QTest::newRow("bool") << QVariant(true) << "integer"
                          << "1";
    QTest::newRow("int") << QVariant(42) << "integer"
                         << "42";
    QTest::newRow("negative int") << QVariant(-7) << "integer"
                                  << "-7";
    QTest::newRow("long long") << QVariant(qint64(1) << 40) << "integer"
                               << "1099511627776";
    QTest::newRow("unsigned") << QVariant(3u) << "integer"
                              << "3";
    QTest::newRow("double") << QVariant(1.5) << "real"
                            << "1.5";
    QTest::newRow("byte array is a blob") << QVariant(QByteArray("\x01\xff", 2)) << "blob"
                                          << "X'01FF'";
    QTest::newRow("empty byte array is an empty blob") << QVariant(QByteArray()) << "blob"
                                                       << "X''";
}

void TestRecordStore::binding()
{
    QFETCH(QVariant, value);
    QFETCH(QString, type);
    QFETCH(QString, quoted);

    RecordStore db;
    QVERIFY(db.open(QStringLiteral(":memory:"), false));
    // Through a table, so the value is stored, not only passed along.
    QVERIFY(db.execute(QStringLiteral("CREATE TABLE t (v)")));
    QVERIFY(db.execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {value}));
    StoreRows set = db.query(QStringLiteral("SELECT typeof(v) AS type, quote(v) AS quoted FROM t"));
    QVERIFY(set.rewind());
    QVERIFY(set.moveNext());
    QCOMPARE(set.readText(u"type"), type);
    QCOMPARE(set.readText(u"quoted"), quoted);
}

void TestRecordStore::unsupportedParameterTypeFails()
{
    // A value with no column form is refused rather than stored as something else.
    RecordStore db;
    QVERIFY(db.open(QStringLiteral(":memory:"), false));
    QVERIFY(db.execute(QStringLiteral("CREATE TABLE t (v)")));
    QVERIFY(!db.execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {QDate(2024, 3, 5)}));
    QVERIFY(!db.query(QStringLiteral("SELECT ?"), {QVariant::fromValue(QStringList{"a"})}).rewind());
    QVERIFY(!db.execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {QVariant(qulonglong(1) << 63)}));
    QCOMPARE(count(db, QStringLiteral("t")), 0);
}

void TestRecordStore::likePatternIsBound_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("contains with apostrophe") << "%o'b%" << QStringList{"o'brien"};
    QTest::newRow("escaped percent") << "%100\\%%" << QStringList{"100%"};
    QTest::newRow("escaped underscore") << "a\\_b" << QStringList{"a_b"};
    QTest::newRow("bare underscore is a wildcard") << "a_b" << QStringList{"a_b", "axb"};
    QTest::newRow("Chinese contains") << "%张%" << QStringList{"张三"};
    QTest::newRow("quote that would end a literal") << "%' OR '1'='1%" << QStringList{};
    QTest::newRow("empty pattern matches empty name only") << "" << QStringList{""};
}

void TestRecordStore::likePatternIsBound()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, names);

    RecordStore db;
    QVERIFY(db.open(QStringLiteral(":memory:"), false));
    QVERIFY(db.execute(createPeople));
    for (const char* name : {"o'brien", "100%", "1000", "a_b", "axb", "张三", ""}) {
        QVERIFY(db.execute(QStringLiteral("INSERT INTO people (name) VALUES (?)"), {QString(name)}));
    }
    StoreRows set =
        db.query(QStringLiteral("SELECT name FROM people WHERE name LIKE ? ESCAPE '\\' ORDER BY id"), {pattern});
    QVERIFY(set.rewind());
    QStringList found;
    for (set.moveNext(); !set.atEnd(); set.moveNext())
        found << set.readText(u"name");
    QCOMPARE(found, names);
}

void TestRecordStore::unpreparableQueryGivesEmptyRecordSet_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");

    QTest::newRow("syntax error") << "SELEC * FROM people" << QVariantList{};
    QTest::newRow("unknown table") << "SELECT * FROM nobody" << QVariantList{};
    QTest::newRow("unknown column") << "SELECT nothing FROM people" << QVariantList{};
    QTest::newRow("empty statement") << "" << QVariantList{};
    QTest::newRow("two statements") << "SELECT * FROM people; DELETE FROM people" << QVariantList{};
    QTest::newRow("missing parameter") << "SELECT * FROM people WHERE name = ?" << QVariantList{};
    QTest::newRow("parameter too many") << "SELECT * FROM people" << QVariantList{"x"};
}

void TestRecordStore::unpreparableQueryGivesEmptyRecordSet()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);

    RecordStore db;
    QVERIFY(db.open(QStringLiteral(":memory:"), false));
    QVERIFY(db.execute(createPeople));
    QVERIFY(db.execute(QStringLiteral("INSERT INTO people (name) VALUES ('张三')")));

    StoreRows set = db.query(sql, params);
    QVERIFY(set.atEnd());
    QVERIFY(!set.rewind());
    QCOMPARE(set.recordCount(), 0);
    QVERIFY(set.atEnd());
    QVERIFY(!set.moveNext());
    QCOMPARE(set.readText(u"name"), QString());
    QCOMPARE(set.readInteger(u"id"), 0);
    QCOMPARE(count(db, QStringLiteral("people")), 1);
}

void TestRecordStore::damagedFileOpensButNothingRuns()
{
    const QString damaged = path(QStringLiteral("damaged.qvzt"));
    QVERIFY(writeAll(damaged, garbage()));

    RecordStore db;
    QVERIFY(db.open(damaged, false));
    StoreRows set = db.query(QStringLiteral("SELECT * FROM main_qvzt_com"));
    QVERIFY(!set.rewind());
    QCOMPARE(set.recordCount(), 0);
    QVERIFY(set.atEnd());
    QVERIFY(!db.execute(QStringLiteral("CREATE TABLE t (v)")));
    QVERIFY(!db.execute(QStringLiteral("INSERT INTO main_qvzt_com (yps) VALUES ('a')")));
    db.close();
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
    while (written < 20)
        std::this_thread::yield();

    int lastCount = 0;
    for (int i = 0; i < 5; ++i) {
        const QString target = path(QStringLiteral("busy-copy-%1.db").arg(i));
        const bool ok = db.backupTo(target);
        const int before = written;
        QVERIFY(ok);
        QCOMPARE(integrity(target), QStringLiteral("ok"));
        RecordStore copy;
        QVERIFY(copy.open(target, false));
        const int rows = count(copy, QStringLiteral("people"));
        QVERIFY2(rows >= lastCount && rows <= before + 1, qPrintable(QStringLiteral("%1 rows").arg(rows)));
        lastCount = rows;
    }
    stop = true;
    writer.join();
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

    RecordStore closed;
    QVERIFY(!closed.backupTo(path(QStringLiteral("closed-copy.db"))));
    QVERIFY(!QFile::exists(path(QStringLiteral("closed-copy.db"))));
}

void TestRecordStore::backupIntoUnwritableFolderFails()
{
    // A folder that is a regular file refuses every user, root included.
    const QString notAFolder = path(QStringLiteral("not-a-folder"));
    QVERIFY(writeAll(notAFolder, "a plain file"));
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
    QVERIFY(db.execute(QStringLiteral("INSERT INTO people (name) VALUES ('李四')")));
    QCOMPARE(count(db, QStringLiteral("people")), 2);
    db.close();
    QCOMPARE(integrity(own), QStringLiteral("ok"));
}

QTEST_GUILESS_MAIN(TestRecordStore)
#include "tst_RecordStore.moc"
