/*
 * Checks how a payload made of a pid, a space and then comma-separated ids or a star becomes a
 * ChangedRecords, and how two of those are merged. The outcome is either a list of ids without
 * repeats or the everything flag with an empty list. Both tests build their values through
 * fromPayload, so the merging rows also depend on correct reading.
 */
#include <QTest>

#include "store/ChangedRecords.h"

// Reading a change notice's payload: ids when it names them all, everything
// for anything it cannot be sure of.
class TestChangedRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void payloadRead_data();
    void payloadRead();
    void addedTogether_data();
    void addedTogether();
};

void TestChangedRecords::payloadRead_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("everything");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::newRow("one id") << QByteArray("4711 42") << false << QList<qint64>{42};
    // The ids keep the payload's order: lists are compared element by element, so a sorted result
    // would fail here.
    QTest::newRow("several ids") << QByteArray("4711 3,1,2") << false << QList<qint64>{3, 1, 2};
    QTest::newRow("an id twice") << QByteArray("4711 5,5,6") << false << QList<qint64>{5, 6};
    // 2^63 - 1 still fits a qint64. The 20-digit number in the last row does not, and it turns the
    // payload into everything instead of being clamped.
    QTest::newRow("largest id") << QByteArray("1 9223372036854775807") << false
                                << QList<qint64>{Q_INT64_C(9223372036854775807)};
    QTest::newRow("star") << QByteArray("4711 *") << true << QList<qint64>{};
    QTest::newRow("older database: empty") << QByteArray() << true << QList<qint64>{};
    QTest::newRow("no pid") << QByteArray("42") << true << QList<qint64>{};
    QTest::newRow("pid not a number") << QByteArray("x 42") << true << QList<qint64>{};
    QTest::newRow("pid and nothing") << QByteArray("4711 ") << true << QList<qint64>{};
    // One unreadable id discards the readable ones too: keeping just 1 and 3 would hide that
    // something else changed.
    QTest::newRow("an id not a number") << QByteArray("4711 1,x,3") << true << QList<qint64>{};
    QTest::newRow("empty id") << QByteArray("4711 1,,3") << true << QList<qint64>{};
    QTest::newRow("id beyond 64 bits") << QByteArray("4711 99999999999999999999") << true << QList<qint64>{};
}

void TestChangedRecords::payloadRead()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, everything);
    QFETCH(QList<qint64>, ids);
    const ChangedRecords records = ChangedRecords::fromPayload(payload);
    QCOMPARE(records.everything, everything);
    QCOMPARE(records.ids, ids);
}

void TestChangedRecords::addedTogether_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("everything");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::newRow("ids joined once") << QByteArray("1 1,2") << QByteArray("1 2,3") << 10 << false
                                     << QList<qint64>{1, 2, 3};
    QTest::newRow("everything wins") << QByteArray("1 1,2") << QByteArray("1 *") << 10 << true << QList<qint64>{};
    // The flag survives a later add, so a known id cannot narrow it back to a list.
    QTest::newRow("after everything") << QByteArray("1 *") << QByteArray("1 1") << 10 << true << QList<qint64>{};
    QTest::newRow("at the limit") << QByteArray("1 1,2") << QByteArray("1 3,4") << 4 << false
                                  << QList<qint64>{1, 2, 3, 4};
    // 2 + 3 distinct ids make 5, above the limit of 4, so the list is emptied and the flag set; 2
    // + 2 in the row before just fits.
    QTest::newRow("above the limit") << QByteArray("1 1,2") << QByteArray("1 3,4,5") << 4 << true
                                     << QList<qint64>{};
}

void TestChangedRecords::addedTogether()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(int, limit);
    QFETCH(bool, everything);
    QFETCH(QList<qint64>, ids);
    ChangedRecords records = ChangedRecords::fromPayload(first);
    records.add(ChangedRecords::fromPayload(second), limit);
    QCOMPARE(records.everything, everything);
    QCOMPARE(records.ids, ids);
}

QTEST_APPLESS_MAIN(TestChangedRecords)
#include "tst_ChangedRecords.moc"
