/*
 * Checks on both engines that a transaction keeps all of its body's writes or none, and that a
 * second client cannot see them before the commit. Each test builds its own TestDatabase, lets the
 * lambda's return value decide between commit and rollback, and then counts rows through a
 * separately connected RecordStore. The counts hold only if main_qvzt_com starts out empty.
 */
#include <QTest>

#include "TestDatabase.h"
#include "store/RecordStore.h"

// A transaction on the face: all of its body's writes or none, on both engines.
class TestStoreTransaction : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keptWholeOrNotAtAll_data();
    void keptWholeOrNotAtAll();
    void secondClientSeesNothingUntilCommit_data();
    void secondClientSeesNothingUntilCommit();
};

void TestStoreTransaction::keptWholeOrNotAtAll_data()
{
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<bool>("bodySays");
    QTest::addColumn<bool>("breakSecondWrite");
    QTest::addColumn<int>("kept");

    for (const auto& [engine, name] : {std::pair{TestDatabase::Engine::Embedded, "embedded"},
                                       std::pair{TestDatabase::Engine::Server, "server"}}) {
        // Two inserts and a body returning true leave 2 rows; both other rows of the table expect
        // 0, although their first insert has already succeeded by then.
        QTest::addRow("%s: body done", name) << engine << true << false << 2;
        QTest::addRow("%s: body says no", name) << engine << false << false << 0;
        QTest::addRow("%s: a write failed", name) << engine << false << true << 0;
    }
}

void TestStoreTransaction::keptWholeOrNotAtAll()
{
    QFETCH(TestDatabase::Engine, engine);
    QFETCH(bool, bodySays);
    QFETCH(bool, breakSecondWrite);
    QFETCH(int, kept);

    TestDatabase data(engine);
    QVERIFY2(data.isValid(), qPrintable(data.errorText()));
    RecordStore& db = data.db();
    const QString insert = QStringLiteral("insert into main_qvzt_com (yps) values (?)");
    const bool result = db.transaction([&] {
        if (!db.execute(insert, {QStringLiteral("一")}))
            return false;
        // The failing variant names a column the table lacks, so the error comes from the engine
        // itself while the first insert is still pending.
        const bool second = breakSecondWrite
                                ? db.execute(QStringLiteral("insert into main_qvzt_com (no_such) values (?)"), {1})
                                : db.execute(insert, {QStringLiteral("二")});
        return second && bodySays;
    });
    // The transaction must report what it did: kept 2 expects true, kept 0 expects false.
    QCOMPARE(result, kept > 0);
    QCOMPARE(data.count(), kept);
    // The connection is free for the next statement, outside any transaction.
    QVERIFY(db.execute(insert, {QStringLiteral("三")}));
    RecordStore other;
    QVERIFY(data.connect(other));
    StoreRows rows = other.query(QStringLiteral("select count(*) as n from main_qvzt_com"));
    QVERIFY(rows.start() && rows.moveNext());
    // The extra insert adds one row to whatever was kept, so the second client reads 3 after a
    // commit and 1 after a rollback.
    QCOMPARE(rows.readInteger(u"n"), kept + 1);
}

void TestStoreTransaction::secondClientSeesNothingUntilCommit_data()
{
    TestDatabase::addEngineRows();
}

void TestStoreTransaction::secondClientSeesNothingUntilCommit()
{
    QFETCH(TestDatabase::Engine, engine);
    TestDatabase data(engine);
    QVERIFY2(data.isValid(), qPrintable(data.errorText()));
    RecordStore other;
    QVERIFY(data.connect(other));
    const auto countOther = [&other] {
        StoreRows rows = other.query(QStringLiteral("select count(*) as n from main_qvzt_com"));
        return rows.start() && rows.moveNext() ? rows.readInteger(u"n") : -1;
    };
    // Starts at -1, which countOther also returns for a failed query, so neither a failure nor a
    // body that never ran can pass for the expected 0.
    qint64 seenInside = -1;
    QVERIFY(data.db().transaction([&] {
        const bool wrote = data.db().execute(QStringLiteral("insert into main_qvzt_com (yps) values ('一')"));
        // Counted after the insert but before the body returns, while the transaction is still
        // open.
        seenInside = countOther();
        return wrote;
    }));
    QCOMPARE(seenInside, 0);
    QCOMPARE(countOther(), 1);
}

QTEST_MAIN(TestStoreTransaction)
#include "tst_StoreTransaction.moc"
