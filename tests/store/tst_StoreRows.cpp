/*
 * Checks how StoreRows steps through a query's result, mostly on a small in-memory database that
 * is built anew for each test. A set comes from RecordStore::query() not yet begun; start() or
 * rewind() puts it before the first row, and moveNext() steps onto each row in turn. The end of
 * the rows and an engine error both leave atEnd() true, so failed() has to be asked to tell a full
 * walk from a broken one. Reads without a current row give empty text or 0 instead of an error.
 */
#include <QTest>

#include "TestDatabase.h"
#include "store/RecordStore.h"

// Qt Test runs init() and cleanup() around each test function, and around each data row of
// readText() and readInteger(), so no test sees rows or tables another one added.
class TestStoreRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void emptySetBeforeAnything();
    void walkVisitsEveryRowOnce();
    void resultWithoutRows();
    void rewindStartsOverAndRecounts();
    void moveNextAtTheEndDoesNotStartOver();
    void engineErrorEndsTheWalk();
    void rewindFailsOnEngineError();
    void damagedPagesFailTheWalk();
    void startWalksWithoutCounting();
    void startOnEmptyAndFailingStatements();
    void readText_data();
    void readText();
    void readInteger_data();
    void readInteger();
    void readsWithoutCurrentRowAreEmpty();
    void columnNamesFoldOnlyAsciiCase();
    void readByIndex();
    void closeEmptiesTheSet();
    void moveKeepsTheStatement();

private:
    // Column 0 is id and column 1 is yps, which readByIndex() counts on; the order by id makes the
    // expected names come in the order they were inserted.
    StoreRows walkable() { return m_db.query(QStringLiteral("SELECT id, yps FROM main_qvzt_com ORDER BY id")); }
    RecordStore m_db;
};

void TestStoreRows::init()
{
    // A ":memory:" database is gone once its connection closes, which is why three tests can each
    // create a table n without clashing.
    QVERIFY(m_db.open(QStringLiteral(":memory:"), false));
    QVERIFY(m_db.execute(QStringLiteral("CREATE TABLE main_qvzt_com (id INTEGER PRIMARY KEY UNIQUE, addtime DATETIME, "
                                        "yps VARCHAR (30), tel VARCHAR (20), yndg VARCHAR (4), bs TEXT)")));
    // With id left out, SQLite numbers the rows 1, 2 and 3, and readText_data() picks them by
    // those numbers. Between them they hold a NULL, an empty text, a leading zero and an
    // apostrophe.
    QVERIFY(m_db.execute(QStringLiteral("INSERT INTO main_qvzt_com (addtime, yps, tel, yndg, bs) VALUES "
                                        "('2024-03-05', '张三', '0123', '是', NULL), "
                                        "('2024-03-06', '李四', '', NULL, '家里有事，改天'), "
                                        "(NULL, '王五', '13800138000', '否', 'it''s')")));
}

void TestStoreRows::cleanup()
{
    m_db.close();
}

void TestStoreRows::emptySetBeforeAnything()
{
    StoreRows none;
    QVERIFY(none.atEnd());
    QCOMPARE(none.recordCount(), 0);
    QVERIFY(!none.rewind());
    QVERIFY(!none.moveNext());
    QCOMPARE(none.readText(u"yps"), QString());
    QCOMPARE(none.readInteger(u"id"), 0);

    // A fresh query is at its end too until rewound.
    StoreRows fresh = walkable();
    // Since atEnd() is already true here, a loop that tests it before any start(), rewind() or
    // moveNext() would visit nothing.
    QVERIFY(fresh.atEnd());
    QCOMPARE(fresh.recordCount(), 0);
}

void TestStoreRows::walkVisitsEveryRowOnce()
{
    StoreRows set = walkable();
    QVERIFY(set.rewind());
    QCOMPARE(set.recordCount(), 3);
    QVERIFY(!set.atEnd());

    QStringList names;
    QList<qint64> ids;
    // The first moveNext() steps onto row 1, and atEnd() is asked after each step, so the body
    // runs only with a current row.
    for (set.moveNext(); !set.atEnd(); set.moveNext()) {
        names << set.readText(u"yps");
        ids << set.readInteger(u"id");
    }
    QCOMPARE(names, (QStringList{"张三", "李四", "王五"}));
    QCOMPARE(ids, (QList<qint64>{1, 2, 3}));
    QCOMPARE(set.recordCount(), 3);
    QVERIFY(!set.failed());
}

void TestStoreRows::resultWithoutRows()
{
    StoreRows set = m_db.query(QStringLiteral("SELECT * FROM main_qvzt_com WHERE yps = ?"), {"没有这个人"});
    // True means that the statement ran, not that it found something; an empty result shows in
    // recordCount() and atEnd().
    QVERIFY(set.rewind());
    QCOMPARE(set.recordCount(), 0);
    QVERIFY(set.atEnd());
    QVERIFY(!set.moveNext());
    QVERIFY(set.atEnd());
}

void TestStoreRows::rewindStartsOverAndRecounts()
{
    StoreRows set = walkable();
    QVERIFY(set.rewind());
    QVERIFY(set.moveNext());
    QVERIFY(set.moveNext());
    QCOMPARE(set.readText(u"yps"), QStringLiteral("李四"));

    // Rows added meanwhile are seen by the next rewind.
    QVERIFY(m_db.execute(QStringLiteral("INSERT INTO main_qvzt_com (yps) VALUES ('赵六')")));
    QVERIFY(set.rewind());
    QCOMPARE(set.recordCount(), 4);
    QCOMPARE(set.readText(u"yps"), QString());  // before the first row
    QVERIFY(set.moveNext());
    QCOMPARE(set.readText(u"yps"), QStringLiteral("张三"));
}

// SQLite begins a finished statement again when it is stepped once more, so the set must remember
// its end, or a further moveNext() would return to the first row.
void TestStoreRows::moveNextAtTheEndDoesNotStartOver()
{
    StoreRows set = walkable();
    QVERIFY(set.rewind());
    while (set.moveNext()) {
    }
    QVERIFY(set.atEnd());
    QVERIFY(!set.moveNext());
    QVERIFY(!set.moveNext());
    QVERIFY(set.atEnd());
    QCOMPARE(set.readText(u"yps"), QString());
}

void TestStoreRows::engineErrorEndsTheWalk()
{
    // abs() of the smallest integer is an integer overflow error at the third row.
    QVERIFY(m_db.execute(QStringLiteral("CREATE TABLE n (v INTEGER)")));
    // The third value is -2^63, whose positive counterpart is one more than a 64-bit integer
    // holds. The 4 after it must never be seen, as the walk ends at the error.
    QVERIFY(m_db.execute(QStringLiteral("INSERT INTO n VALUES (1), (-2), (-9223372036854775807 - 1), (4)")));
    StoreRows set = m_db.query(QStringLiteral("SELECT abs(v) AS a FROM n ORDER BY rowid"));

    QList<qint64> seen;
    int steps = 0;
    // Here moveNext() begins the walk without start(). The limit of 10 steps makes a set that
    // never reaches its end fail the test instead of looping forever.
    for (set.moveNext(); !set.atEnd() && steps < 10; set.moveNext(), ++steps) seen << set.readInteger(u"a");
    QCOMPARE(seen, (QList<qint64>{1, 2}));
    QVERIFY(set.atEnd());
    QVERIFY(set.failed());
    QVERIFY(!set.moveNext());
    QVERIFY(set.failed());

    // Starting over clears the failure until the walk meets it again.
    QVERIFY(set.start());
    QVERIFY(!set.failed());
}

void TestStoreRows::rewindFailsOnEngineError()
{
    QVERIFY(m_db.execute(QStringLiteral("CREATE TABLE n (v INTEGER)")));
    QVERIFY(m_db.execute(QStringLiteral("INSERT INTO n VALUES (1), (-9223372036854775807 - 1)")));
    StoreRows set = m_db.query(QStringLiteral("SELECT abs(v) AS a FROM n"));
    // Counting takes rewind() through all rows, so it meets the error in the second row at once,
    // and the one good row before it isn't left in recordCount().
    QVERIFY(!set.rewind());
    QVERIFY(set.failed());
    QCOMPARE(set.recordCount(), 0);
    QVERIFY(set.atEnd());
}

void TestStoreRows::damagedPagesFailTheWalk()
{
    TestDatabase records;
    QVERIFY(records.isValid());
    // Without the transaction each of the 3000 inserts would be a commit of its own.
    QVERIFY(records.db().execute(QStringLiteral("begin")));
    for (int i = 0; i < 3000; ++i)
        QVERIFY(records.add(QStringLiteral("2024-03-05"), QStringLiteral("应聘者%1").arg(i), QStringLiteral("138"),
                            QStringLiteral("是")) > 0);
    QVERIFY(records.db().execute(QStringLiteral("commit")));
    QVERIFY(records.damageMiddlePages());

    StoreRows set = records.db().query(QStringLiteral("select * from main_qvzt_com order by id desc"));
    QVERIFY(set.start());
    QVERIFY(!set.failed());
    int rows = 0;
    while (set.moveNext())
        ++rows;
    // How many rows come out before the damage depends on the page layout, so only the bounds are
    // checked: some rows, but not all 3000.
    QVERIFY(rows > 0);
    QVERIFY(rows < 3000);
    QVERIFY(set.failed());
}

void TestStoreRows::startWalksWithoutCounting()
{
    StoreRows set = walkable();
    QVERIFY(set.start());
    // start() already knows whether a first row exists, yet that row can't be read until
    // moveNext() steps onto it.
    QVERIFY(!set.atEnd());
    QCOMPARE(set.recordCount(), 0);
    QCOMPARE(set.readText(u"yps"), QString());  // before the first row

    QStringList names;
    for (set.moveNext(); !set.atEnd(); set.moveNext())
        names << set.readText(u"yps");
    QCOMPARE(names, (QStringList{"张三", "李四", "王五"}));
    QVERIFY(!set.moveNext());

    // Either way of starting over gives the same rows again.
    QVERIFY(set.rewind());
    QCOMPARE(set.recordCount(), 3);
    QVERIFY(set.start());
    QVERIFY(set.moveNext());
    QCOMPARE(set.readText(u"yps"), QStringLiteral("张三"));
}

void TestStoreRows::startOnEmptyAndFailingStatements()
{
    StoreRows none = m_db.query(QStringLiteral("SELECT * FROM main_qvzt_com WHERE yps = ?"), {"没有这个人"});
    QVERIFY(none.start());
    QVERIFY(none.atEnd());
    QVERIFY(!none.moveNext());
    QVERIFY(none.atEnd());
    QVERIFY(!none.failed());

    // query() hands back a set even for a statement that can't be prepared; the failure shows when
    // start() returns false.
    StoreRows unprepared = m_db.query(QStringLiteral("SELECT * FROM no_such_table"));
    QVERIFY(!unprepared.start());
    QVERIFY(unprepared.atEnd());

    QVERIFY(m_db.execute(QStringLiteral("CREATE TABLE n (v INTEGER)")));
    QVERIFY(m_db.execute(QStringLiteral("INSERT INTO n VALUES (-9223372036854775807 - 1)")));
    StoreRows failing = m_db.query(QStringLiteral("SELECT abs(v) AS a FROM n"));
    // The error sits in the very first row, which start() itself reaches, so it fails here,
    // whereas in engineErrorEndsTheWalk() it succeeds with the error two rows further on.
    QVERIFY(!failing.start());
    QVERIFY(failing.failed());
    QVERIFY(failing.atEnd());
    QVERIFY(!failing.moveNext());
}

void TestStoreRows::readText_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");

    QTest::newRow("text") << 1 << "yps" << "张三";
    QTest::newRow("leading zero kept") << 1 << "tel" << "0123";
    // SQLite gives a DATETIME column numeric affinity, but text that doesn't read as a number as a
    // whole is stored unchanged.
    QTest::newRow("date text stays text") << 1 << "addtime" << "2024-03-05";
    QTest::newRow("integer as text") << 1 << "id" << "1";
    // QString compares a null and an empty string as equal, so these rows don't settle which of
    // the two a NULL gives.
    QTest::newRow("NULL") << 1 << "bs" << "";
    QTest::newRow("NULL date") << 3 << "addtime" << "";
    QTest::newRow("empty text") << 2 << "tel" << "";
    QTest::newRow("apostrophe") << 3 << "bs" << "it's";
    QTest::newRow("upper case name") << 1 << "YPS" << "张三";
    QTest::newRow("mixed case name") << 2 << "Bs" << "家里有事，改天";
    QTest::newRow("unknown column") << 1 << "zt" << "";
    QTest::newRow("empty name") << 1 << "" << "";
    QTest::newRow("name with a trailing space") << 1 << "yps " << "";
}

void TestStoreRows::readText()
{
    QFETCH(int, id);
    QFETCH(QString, column);
    QFETCH(QString, text);

    StoreRows set = m_db.query(QStringLiteral("SELECT * FROM main_qvzt_com WHERE id = ?"), {id});
    QVERIFY(set.rewind());
    QVERIFY(set.moveNext());
    QCOMPARE(set.readText(column), text);
}

void TestStoreRows::readInteger_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<qint64>("value");

    QTest::newRow("integer") << "42" << qint64(42);
    // This is 2^40, whose low 32 bits are all zero: passing through a 32-bit integer would turn it
    // into 0.
    QTest::newRow("beyond 32 bits") << "1099511627776" << (qint64(1) << 40);
    QTest::newRow("negative") << "-5" << qint64(-5);
    QTest::newRow("NULL") << "NULL" << qint64(0);
    QTest::newRow("digit text") << "'17'" << qint64(17);
    QTest::newRow("word") << "'是'" << qint64(0);
}

void TestStoreRows::readInteger()
{
    QFETCH(QString, expression);
    QFETCH(qint64, value);

    // The expression becomes part of the SQL, so its spelling sets the type: 42 is an integer,
    // '17' with its quotes is text.
    StoreRows set = m_db.query(QStringLiteral("SELECT %1 AS v").arg(expression));
    QVERIFY(set.rewind());
    QVERIFY(set.moveNext());
    QCOMPARE(set.readInteger(u"v"), value);
    QCOMPARE(set.readInteger(u"V"), value);
    QCOMPARE(set.readInteger(u"w"), 0);
}

void TestStoreRows::readsWithoutCurrentRowAreEmpty()
{
    StoreRows set = walkable();
    QCOMPARE(set.readText(u"yps"), QString());  // not rewound
    QVERIFY(set.rewind());
    QCOMPARE(set.readText(u"yps"), QString());  // before the first row
    QCOMPARE(set.readInteger(u"id"), 0);
}

void TestStoreRows::columnNamesFoldOnlyAsciiCase()
{
    StoreRows set = m_db.query(QStringLiteral("SELECT 1 AS \"ÄBc\", 2 AS \"姓名\""));
    QVERIFY(set.rewind());
    QVERIFY(set.moveNext());
    // Only the b differs in case from the column's ÄBc, and b is ASCII, so the name matches; äbc
    // below differs in its first letter and finds nothing.
    QCOMPARE(set.readInteger(u"Äbc"), 1);
    QCOMPARE(set.readInteger(u"ÄBC"), 1);
    QCOMPARE(set.readInteger(u"äbc"), 0);  // not an ASCII letter
    QCOMPARE(set.readInteger(u"姓名"), 2);
    QCOMPARE(set.columnNames(), (QStringList{"ÄBc", "姓名"}));
}

void TestStoreRows::readByIndex()
{
    StoreRows set = walkable();
    // Names can be looked up before the walk begins, so a caller can find an index once and use it
    // for each row.
    const int yps = set.columnIndex(u"YPS");
    QCOMPARE(yps, 1);
    QCOMPARE(set.columnIndex(u"nothing"), -1);
    QVERIFY(set.rewind());
    QVERIFY(set.moveNext());
    QCOMPARE(set.textAt(yps), QStringLiteral("张三"));
    QCOMPARE(set.integerAt(0), 1);
    QCOMPARE(set.textAt(-1), QString());
    // The set has two columns, so 2 is the first index past the end.
    QCOMPARE(set.textAt(2), QString());
    QCOMPARE(set.integerAt(-1), 0);
}

void TestStoreRows::closeEmptiesTheSet()
{
    StoreRows set = walkable();
    QVERIFY(set.rewind());
    QVERIFY(set.moveNext());
    set.close();
    QVERIFY(set.atEnd());
    QCOMPARE(set.recordCount(), 0);
    QCOMPARE(set.readText(u"yps"), QString());
    // Unlike a set that merely reached its end, a closed one can't be started over.
    QVERIFY(!set.rewind());
    QVERIFY(!set.moveNext());
    set.close();  // twice is harmless
}

void TestStoreRows::moveKeepsTheStatement()
{
    StoreRows first = walkable();
    QVERIFY(first.rewind());
    QVERIFY(first.moveNext());

    StoreRows second(std::move(first));
    QCOMPARE(second.readText(u"yps"), QStringLiteral("张三"));
    QCOMPARE(second.recordCount(), 3);
    // The set moved from behaves like one made without a query, so it can't step the statement
    // that second now owns.
    QVERIFY(first.atEnd());
    QVERIFY(!first.rewind());

    StoreRows third = m_db.query(QStringLiteral("SELECT 1"));
    third = std::move(second);
    // The position moves along too: the statement stood on the first row in first, so the next
    // step, two moves later, gives the second.
    QVERIFY(third.moveNext());
    QCOMPARE(third.readText(u"yps"), QStringLiteral("李四"));
}

// The guiless main creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestStoreRows)
#include "tst_StoreRows.moc"
