#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include "StoreAccess.h"
#include "store/RecordStatements.h"
#include "store/RecordStore.h"
#include "store/SqliteStatementCache.h"

// The embedded file keeps statements it repeats prepared; what a kept statement
// was bound to or how far it was read must never show in its next use.
class TestSqliteStatementCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void repeatedStatementTakesNewValues();
    void twoOpenSetsOfOneStatement();
    void setLeftPartWayStartsOverNextTime();
    void tableMadeAgainIsWrittenTo();
    void closeLetsGoOfTheFile();
    void setOutlivingTheStoreIsHarmless();
    void cacheKeepsAFewAndOneEach();
    void hotStatementStaysPrepared_data();
    void hotStatementStaysPrepared();

private:
    int countOf(const QString& name);
    // Statements prepared on the connection and not finalized.
    int liveStatements() const;
    // How often the prepared statement of exactly sql ran; -1 when none is prepared.
    int runsOf(const QByteArray& sql) const;

    QTemporaryDir* m_dir = nullptr;
    QString m_path;
    RecordStore m_db;
};

void TestSqliteStatementCache::init()
{
    m_dir = new QTemporaryDir;
    m_path = m_dir->filePath("t.db");
    QVERIFY(m_db.open(m_path, true));
    QVERIFY(m_db.execute("PRAGMA journal_mode=WAL; create table t (name text, n integer)"));
}

void TestSqliteStatementCache::cleanup()
{
    m_db.close();
    delete m_dir;
}

int TestSqliteStatementCache::liveStatements() const
{
    int live = 0;
    for (sqlite3_stmt* stmt = sqlite3_next_stmt(StoreAccess::fileHandle(m_db), nullptr); stmt;
         stmt = sqlite3_next_stmt(StoreAccess::fileHandle(m_db), stmt))
        ++live;
    return live;
}

int TestSqliteStatementCache::runsOf(const QByteArray& sql) const
{
    sqlite3* db = StoreAccess::fileHandle(m_db);
    for (sqlite3_stmt* stmt = sqlite3_next_stmt(db, nullptr); stmt; stmt = sqlite3_next_stmt(db, stmt)) {
        if (sql == sqlite3_sql(stmt))
            return sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_RUN, 0);
    }
    return -1;
}

int TestSqliteStatementCache::countOf(const QString& name)
{
    return RecordStatements::countRows(m_db, "select n from t where name = ?", {name});
}

void TestSqliteStatementCache::repeatedStatementTakesNewValues()
{
    for (int i = 0; i < 5; ++i)
        QVERIFY(m_db.execute("insert into t (name, n) values (?, ?)", {QStringLiteral("名%1").arg(i), i}));
    // An empty text bound after a long one stays empty, a null stays null.
    QVERIFY(m_db.execute("insert into t (name, n) values (?, ?)", {QString(""), QVariant()}));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(countOf(QStringLiteral("名%1").arg(i)), 1);
    QCOMPARE(countOf(""), 1);
    QCOMPARE(RecordStatements::countRows(m_db, "select n from t where n is null", {}), 1);
    // Too few values still fail, kept statement or not.
    QVERIFY(!m_db.execute("insert into t (name, n) values (?, ?)", {QString("x")}));
    QCOMPARE(countOf("x"), 0);
}

void TestSqliteStatementCache::twoOpenSetsOfOneStatement()
{
    QVERIFY(m_db.execute("insert into t values ('a', 1), ('b', 2), ('b', 3)"));
    const QString sql = "select n from t where name = ? order by n";
    StoreRows first = m_db.query(sql, {QString("a")});
    StoreRows second = m_db.query(sql, {QString("b")});
    QVERIFY(first.start() && second.start());
    QVERIFY(first.moveNext() && second.moveNext());
    QCOMPARE(first.textAt(0), QString("1"));
    QCOMPARE(second.textAt(0), QString("2"));
    QVERIFY(!first.moveNext());
    QVERIFY(second.moveNext());
    QCOMPARE(second.textAt(0), QString("3"));
}

void TestSqliteStatementCache::setLeftPartWayStartsOverNextTime()
{
    QVERIFY(m_db.execute("insert into t values ('a', 1), ('a', 2)"));
    const QString sql = "select n from t where name = ? order by n";
    {
        StoreRows rows = m_db.query(sql, {QString("a")});
        QVERIFY(rows.start() && rows.moveNext());
    }
    // The statement given back mid-way held a read of the file: a writer on
    // another connection must still be able to check the log back in.
    StoreRows rows = m_db.query(sql, {QString("a")});
    QVERIFY(rows.start());
    QStringList seen;
    while (rows.moveNext())
        seen.append(rows.textAt(0));
    QCOMPARE(seen, QStringList({"1", "2"}));
    rows.close();
    QVERIFY(m_db.checkpoint());
}

void TestSqliteStatementCache::tableMadeAgainIsWrittenTo()
{
    QVERIFY(m_db.execute("insert into t (name, n) values (?, ?)", {QString("a"), 1}));
    QVERIFY(m_db.execute("drop table t"));
    QVERIFY(!m_db.execute("insert into t (name, n) values (?, ?)", {QString("a"), 1}));
    QVERIFY(m_db.execute("create table t (n integer, name text)"));
    QVERIFY(m_db.execute("insert into t (name, n) values (?, ?)", {QString("b"), 2}));
    StoreRows rows = m_db.query("select name, n from t");
    QVERIFY(rows.start() && rows.moveNext());
    QCOMPARE(rows.textAt(0), QString("b"));
    QCOMPARE(rows.textAt(1), QString("2"));
}

void TestSqliteStatementCache::closeLetsGoOfTheFile()
{
    // Kept statements that outlived the close would keep the connection, and
    // with it the log beside the file.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(m_db.execute("insert into t (name, n) values (?, ?)", {QString("a"), i}));
        QCOMPARE(countOf("a"), i + 1);
    }
    QVERIFY(QFile::exists(m_path + "-wal"));
    m_db.close();
    QVERIFY(!QFile::exists(m_path + "-wal"));
    QVERIFY(m_db.open(m_path, false));
    QCOMPARE(countOf("a"), 3);
}

void TestSqliteStatementCache::setOutlivingTheStoreIsHarmless()
{
    QVERIFY(m_db.execute("insert into t values ('a', 1)"));
    StoreRows rows = m_db.query("select n from t");
    QVERIFY(rows.start());
    m_db.close();
    QVERIFY(m_db.open(m_path, false));
    rows.close();
    QCOMPARE(countOf("a"), 1);
}

void TestSqliteStatementCache::cacheKeepsAFewAndOneEach()
{
    // More distinct statements than the cache keeps: every one still runs, and
    // the connection holds no more than the cache's worth afterwards.
    for (size_t i = 0; i < SqliteStatementCache::capacity + 8; ++i) {
        const QString sql = QStringLiteral("insert into t (name, n) values (?, %1)").arg(i);
        QVERIFY(m_db.execute(sql, {QString("many")}));
        QVERIFY(m_db.execute(sql, {QString("many")}));
    }
    QCOMPARE(countOf("many"), int(2 * (SqliteStatementCache::capacity + 8)));
    QCOMPARE(liveStatements(), int(SqliteStatementCache::capacity));

    // Two sets of one text open at once: one statement is kept once both close.
    m_db.close();
    QVERIFY(m_db.open(m_path, false));
    {
        StoreRows first = m_db.query("select n from t");
        StoreRows second = m_db.query("select n from t");
        QVERIFY(first.start() && second.start());
        QCOMPARE(liveStatements(), 2);
    }
    QCOMPARE(liveStatements(), 1);
}

void TestSqliteStatementCache::hotStatementStaysPrepared_data()
{
    QTest::addColumn<int>("before");    // distinct statements run once before the hot one
    QTest::addColumn<bool>("between");  // a new one-off statement between two runs of it
    QTest::newRow("cache full of older statements") << int(SqliteStatementCache::capacity) << false;
    QTest::newRow("cache full, one-off statements between") << int(SqliteStatementCache::capacity) << true;
    QTest::newRow("cache half full") << int(SqliteStatementCache::capacity / 2) << false;
}

void TestSqliteStatementCache::hotStatementStaysPrepared()
{
    // The window's connection has run many statements by the time an import
    // starts; the import's own, run once a line, must not be prepared anew
    // for every line.
    QFETCH(int, before);
    QFETCH(bool, between);
    for (int i = 0; i < before; ++i)
        QVERIFY(m_db.execute(QStringLiteral("insert into t (name, n) values ('old', %1)").arg(i)));
    const QByteArray hot = "insert into t (name, n) values (?, ?)";
    constexpr int runs = 50;
    for (int i = 0; i < runs; ++i) {
        QVERIFY(m_db.execute(QString::fromUtf8(hot), {QString("hot"), i}));
        if (between)
            QVERIFY(m_db.execute(QStringLiteral("insert into t (name, n) values ('once', %1)").arg(i)));
    }
    QCOMPARE(countOf("hot"), runs);
    // One statement ran every time.
    QCOMPARE(runsOf(hot), runs);
    QVERIFY(liveStatements() <= int(SqliteStatementCache::capacity));
}

QTEST_GUILESS_MAIN(TestSqliteStatementCache)
#include "tst_SqliteStatementCache.moc"
