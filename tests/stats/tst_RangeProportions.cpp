/*
 * Checks the yes and no counts for a span of days and the two-item chart made from them. Records
 * go into a TestDatabase, RangeProportions::count reads them for a start day, an end day and a
 * measure text, and apply turns the result into items, with labels chosen through
 * RangeProportions::measure. When the count did not run to its end, opened is false and apply
 * leaves the chart exactly as it was.
 */
#include <QTest>

#include "TestDatabase.h"
#include "stats/ChartItemList.h"
#include "stats/RangeProportions.h"
#include "stats/SliceColours.h"

class TestRangeProportions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rangeBounds_data();
    void rangeBounds();
    void trackedExample();
    void arrivalFlagsWithNullAndEmpty();
    void unreadableRecordSetKeepsChart();
    void damagedPagesKeepChart();
};

void TestRangeProportions::rangeBounds_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<int>("yes");
    QTest::addColumn<int>("no");

    // Records: 03-04 yes, 03-05 yes, "03-05 18:30" no, 03-06 no, 2024-03-31 yes.
    QTest::newRow("one day, its time of day included") << QDate(2024, 3, 5) << QDate(2024, 3, 5) << 1 << 1;
    // The range takes in both end days whole. As plain text "2024-03-05 18:30" sorts after
    // "2024-03-05", so a bare text comparison with the end day would lose that record. Here 03-04
    // and 03-05 give two yes, 03-05 18:30 and 03-06 two no.
    QTest::newRow("end day included") << QDate(2024, 3, 4) << QDate(2024, 3, 6) << 2 << 2;
    QTest::newRow("start day included") << QDate(2024, 3, 6) << QDate(2024, 3, 31) << 1 << 1;
    QTest::newRow("reversed range finds nothing") << QDate(2024, 3, 31) << QDate(2024, 3, 4) << 0 << 0;
    QTest::newRow("nothing in range") << QDate(2023, 1, 1) << QDate(2023, 12, 31) << 0 << 0;
}

void TestRangeProportions::rangeBounds()
{
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(int, yes);
    QFETCH(int, no);

    TestDatabase records;
    QVERIFY(records.isValid());
    QVERIFY(records.addDated(QStringLiteral("2024-03-04"), QStringLiteral("是")) > 0);
    QVERIFY(records.addDated(QStringLiteral("2024-03-05"), QStringLiteral("是")) > 0);
    QVERIFY(records.addDated(QStringLiteral("2024-03-05 18:30"), QStringLiteral("否")) > 0);
    QVERIFY(records.addDated(QStringLiteral("2024-03-06"), QStringLiteral("否")) > 0);
    QVERIFY(records.addDated(QStringLiteral("2024-03-31"), QStringLiteral("是")) > 0);

    const auto counts = RangeProportions::count(records.db(), start, end, QStringLiteral("是否到岗占比"));
    QVERIFY(counts.opened);
    QCOMPARE(counts.yes, yes);
    QCOMPARE(counts.no, no);
}

void TestRangeProportions::trackedExample()
{
    TestDatabase records;
    QVERIFY(records.isValid());
    for (int day = 1; day <= 3; ++day)
        QVERIFY(records.addDated(QStringLiteral("2024-05-0%1").arg(day), QStringLiteral("否"), QStringLiteral("是")) > 0);
    // The arrival flag is the reverse of the tracking flag in all four records, so reading the
    // wrong column would give 1 and 3 instead of 3 and 1.
    QVERIFY(records.addDated(QStringLiteral("2024-05-04"), QStringLiteral("是"), QStringLiteral("否")) > 0);

    const QString measureText = QStringLiteral("是否录用跟踪占比");
    const auto counts = RangeProportions::count(records.db(), QDate(2024, 5, 1), QDate(2024, 5, 31), measureText);
    ChartItemList items = ChartItemList::placeholder();
    SliceColours colours([] { return quint32(99); });
    RangeProportions::apply(items, counts, RangeProportions::measure(measureText), colours);

    QCOMPARE(items.count(), 2);
    QCOMPARE(items.legendLine(0), QStringLiteral("已跟踪 3[75%]"));
    QCOMPARE(items.legendLine(1), QStringLiteral("未跟踪 1[25%]"));
    // The lower bounds move with the counts: 100 + 3 for the yes item and 500 + 1 for the no item.
    // The draw adds at most 32767 to either.
    QVERIFY(items.at(0).colour >= 103 && items.at(0).colour <= 103 + 32767);
    QVERIFY(items.at(1).colour >= 501 && items.at(1).colour <= 501 + 32767);
}

// NULL and empty flags count as no, so the no side holds three of four records, 75%. In SQL a
// comparison with NULL is neither true nor false, so a plain "not equal to yes" would miss the
// NULL record and give two.
void TestRangeProportions::arrivalFlagsWithNullAndEmpty()
{
    TestDatabase records;
    QVERIFY(records.isValid());
    QVERIFY(records.addDated(QStringLiteral("2024-05-01"), QStringLiteral("是")) > 0);
    QVERIFY(records.addDated(QStringLiteral("2024-05-02"), QVariant()) > 0);
    QVERIFY(records.addDated(QStringLiteral("2024-05-03"), QString()) > 0);
    QVERIFY(records.addDated(QStringLiteral("2024-05-04"), QStringLiteral("否")) > 0);

    const QString measureText = QStringLiteral("是否到岗占比");
    const auto counts = RangeProportions::count(records.db(), QDate(2024, 5, 1), QDate(2024, 5, 4), measureText);
    ChartItemList items;
    SliceColours colours;
    RangeProportions::apply(items, counts, RangeProportions::measure(measureText), colours);
    QCOMPARE(items.legendLine(0), QStringLiteral("已到岗 1[25%]"));
    QCOMPARE(items.legendLine(1), QStringLiteral("未到岗 3[75%]"));
}

void TestRangeProportions::unreadableRecordSetKeepsChart()
{
    TestDatabase records;
    QVERIFY(records.isValid());
    QVERIFY(records.db().execute(QStringLiteral("drop table main_qvzt_com")));
    const auto counts =
        RangeProportions::count(records.db(), QDate(2024, 1, 1), QDate(2024, 12, 31), QStringLiteral("是否到岗占比"));
    QVERIFY(!counts.opened);

    ChartItemList items = ChartItemList::placeholder();
    SliceColours colours;
    // The measure passed here has no effect, because counts.opened is false. Unlike the month
    // chart, the list is not even resized: it must equal the placeholder as a whole.
    RangeProportions::apply(items, counts, RangeProportions::measure(QString()), colours);
    QCOMPARE(items, ChartItemList::placeholder());
}

void TestRangeProportions::damagedPagesKeepChart()
{
    // Pages in the middle of the file overwritten: the statement prepares and the
    // first rows come, but the walk breaks off before the last record.
    TestDatabase records;
    QVERIFY(records.isValid());
    QVERIFY(records.db().execute(QStringLiteral("begin")));
    // Every third record, starting with the first, is a yes: 1000 yes and 2000 no, all on one day
    // inside the range.
    for (int i = 0; i < 3000; ++i)
        QVERIFY(records.add(QStringLiteral("2024-03-05"), QStringLiteral("应聘者%1").arg(i), QStringLiteral("138"),
                            i % 3 ? QStringLiteral("否") : QStringLiteral("是")) > 0);
    QVERIFY(records.db().execute(QStringLiteral("commit")));
    const QString measureText = QStringLiteral("是否到岗占比");
    // The full count before the damage shows that range and measure find all the records, so the
    // failure afterwards comes from the overwritten pages.
    const auto whole = RangeProportions::count(records.db(), QDate(2024, 3, 1), QDate(2024, 3, 31), measureText);
    QVERIFY(whole.opened);
    QCOMPARE(whole.yes + whole.no, 3000);
    QVERIFY(records.damageMiddlePages());

    const auto counts = RangeProportions::count(records.db(), QDate(2024, 3, 1), QDate(2024, 3, 31), measureText);
    QVERIFY(!counts.opened);
    ChartItemList items = ChartItemList::placeholder();
    SliceColours colours;
    RangeProportions::apply(items, counts, RangeProportions::measure(measureText), colours);
    QCOMPARE(items, ChartItemList::placeholder());
}

QTEST_GUILESS_MAIN(TestRangeProportions)
#include "tst_RangeProportions.moc"
