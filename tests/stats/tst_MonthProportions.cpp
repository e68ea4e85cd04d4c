/*
 * Checks how records are counted per month of one year and how those counts become the twelve
 * items of a chart. Tests that need records fill a TestDatabase, pass it to
 * MonthProportions::count with a year and a measure text, and compare the twelve totals. Some hand
 * the result on to apply, which writes names, values and colours into a ChartItemList. The opened
 * flag links the two steps: apply replaces the items after a count that ran through, and keeps
 * them after one that broke off.
 */
#include <QTest>

#include "TestDatabase.h"
#include "stats/ChartItemList.h"
#include "stats/MonthProportions.h"
#include "stats/SliceColours.h"

namespace {

using Months = std::array<int, 12>;

// month runs from 1 to 12 and lands at index month - 1; the braces zero the other slots. only(3,
// 2) gives 0, 0, 2 and then nine zeros.
Months only(int month, int count)
{
    Months months{};
    months[month - 1] = count;
    return months;
}

}  // namespace

class TestMonthProportions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void marchExample();
    void addtimeTextsByTheDateReading_data();
    void addtimeTextsByTheDateReading();
    void flagMeasuresAddUpToAll_data();
    void flagMeasuresAddUpToAll();
    void unknownMeasureCountsAll();
    void yearOutsideWholeYearsCountsNothing();
    void unreadableRecordSet();
    void damagedPagesReadAsNotOpened_data();
    void damagedPagesReadAsNotOpened();
    void itemsNamedAndColouredByMonth();
    void failedCountKeepsItemsButMakesTwelve();
};

void TestMonthProportions::marchExample()
{
    TestDatabase records;
    QVERIFY(records.isValid());
    QVERIFY(records.addDated(QStringLiteral("2024-03-05")) > 0);
    QVERIFY(records.addDated(QStringLiteral("2024-03-31")) > 0);
    QVERIFY(records.addDated(QStringLiteral("2023-03-10")) > 0);

    const auto counts = MonthProportions::count(records.db(), 2024, QStringLiteral("总人数占比"));
    QVERIFY(counts.opened);
    // Both 2024 dates belong to March, one of them on its last day. The 2023 record must stay out,
    // or March would show 3.
    QCOMPARE(counts.months, only(3, 2));

    ChartItemList items;
    SliceColours colours([] { return quint32(7); });
    MonthProportions::apply(items, counts, colours);
    QCOMPARE(items.count(), 12);
    QCOMPARE(items.legendLine(2), QStringLiteral("3月份 2[100%]"));
    QCOMPARE(items.legendLine(4), QStringLiteral("5月份 0[0%]"));
}

void TestMonthProportions::addtimeTextsByTheDateReading_data()
{
    QTest::addColumn<QVariant>("addtime");
    QTest::addColumn<Months>("months");

    QTest::newRow("storage text") << QVariant(QStringLiteral("2024-07-09")) << only(7, 1);
    QTest::newRow("with a time of day") << QVariant(QStringLiteral("2024-07-09 14:30:00")) << only(7, 1);
    QTest::newRow("slashes") << QVariant(QStringLiteral("2024/7/9")) << only(7, 1);
    QTest::newRow("Chinese date") << QVariant(QStringLiteral("2024年7月9日")) << only(7, 1);
    // Has the form of a date but names no real day: it must be dropped, not carried over into
    // March.
    QTest::newRow("no such day") << QVariant(QStringLiteral("2024-02-30")) << Months{};
    QTest::newRow("not a date") << QVariant(QStringLiteral("下周一")) << Months{};
    QTest::newRow("empty") << QVariant(QString()) << Months{};
    QTest::newRow("NULL") << QVariant() << Months{};
    QTest::newRow("other year") << QVariant(QStringLiteral("2025-07-09")) << Months{};
}

void TestMonthProportions::addtimeTextsByTheDateReading()
{
    QFETCH(QVariant, addtime);
    QFETCH(Months, months);

    TestDatabase records;
    QVERIFY(records.isValid());
    QVERIFY(records.addDated(addtime) > 0);
    const auto counts = MonthProportions::count(records.db(), 2024, QStringLiteral("总人数占比"));
    // A date that cannot be read is passed over by itself; it does not make the whole count fail,
    // so opened is true for every row.
    QVERIFY(counts.opened);
    QCOMPARE(counts.months, months);
}

void TestMonthProportions::flagMeasuresAddUpToAll_data()
{
    QTest::addColumn<QString>("yesMeasure");
    QTest::addColumn<QString>("noMeasure");
    QTest::addColumn<bool>("arrivalFlag");
    QTest::newRow("arrived") << QStringLiteral("到岗人数占比") << QStringLiteral("未到岗人数占比") << true;
    QTest::newRow("tracked") << QStringLiteral("录用跟踪占比") << QStringLiteral("未录用跟踪占比") << false;
}

// Counts the same records three times: all, with the flag, and without it. A flag that is empty,
// NULL or has a trailing space must land on the no side. If it fell out of both, the two parts
// would add up to less than the whole.
void TestMonthProportions::flagMeasuresAddUpToAll()
{
    QFETCH(QString, yesMeasure);
    QFETCH(QString, noMeasure);
    QFETCH(bool, arrivalFlag);

    // Each month gets its own mix of yes, no, empty and NULL flags.
    const QList<QVariant> flags{QStringLiteral("是"), QStringLiteral("否"), QString(), QVariant(),
                                QStringLiteral("是 ")};
    TestDatabase records;
    QVERIFY(records.isValid());
    Months yes{};
    for (int month = 1; month <= 12; ++month) {
        // Month m gets m + 2 records on days 1 to m + 2, at most 14, so the dates exist in every
        // month. The starting flag shifts with the month: January takes entries 1, 2, 3 and has no
        // yes; February takes 2, 3, 4, 0 and has one.
        for (int i = 0; i < month + 2; ++i) {
            const QVariant flag = flags.at((month + i) % flags.size());
            const QString day =
                QStringLiteral("2024-%1-%2").arg(month, 2, 10, QChar(u'0')).arg(i + 1, 2, 10, QChar(u'0'));
            // The flag column not under test is fixed at 否, so a count that read the wrong column
            // would find no yes in 2024.
            if (arrivalFlag)
                QVERIFY(records.addDated(day, flag, QStringLiteral("否")) > 0);
            else
                QVERIFY(records.addDated(day, QStringLiteral("否"), flag) > 0);
            if (flag == QVariant(QStringLiteral("是")))
                ++yes[month - 1];
        }
        // One yes record per month in the year before: a count that ignored the year would be one
        // too high in each month.
        QVERIFY(records.addDated(QStringLiteral("2023-%1-01").arg(month, 2, 10, QChar(u'0')), QStringLiteral("是"),
                                 QStringLiteral("是")) > 0);
    }

    const auto all = MonthProportions::count(records.db(), 2024, QStringLiteral("总人数占比"));
    const auto withFlag = MonthProportions::count(records.db(), 2024, yesMeasure);
    const auto withoutFlag = MonthProportions::count(records.db(), 2024, noMeasure);
    QCOMPARE(withFlag.months, yes);
    for (int m = 0; m < 12; ++m) {
        // m starts at 0 here, so the m + 2 records per month above become m + 3: index 0 holds
        // January's 3.
        QCOMPARE(all.months[m], m + 3);
        QCOMPARE(withFlag.months[m] + withoutFlag.months[m], all.months[m]);
    }
}

void TestMonthProportions::unknownMeasureCountsAll()
{
    TestDatabase records;
    QVERIFY(records.isValid());
    QVERIFY(records.addDated(QStringLiteral("2024-01-01"), QStringLiteral("是")) > 0);
    QVERIFY(records.addDated(QStringLiteral("2024-01-02"), QStringLiteral("否")) > 0);
    QCOMPARE(MonthProportions::measureCondition(QString()), QString());
    QCOMPARE(MonthProportions::count(records.db(), 2024, QString()).months, only(1, 2));
}

void TestMonthProportions::yearOutsideWholeYearsCountsNothing()
{
    TestDatabase records;
    QVERIFY(records.isValid());
    QVERIFY(records.addDated(QStringLiteral("2024-01-01")) > 0);
    // The year is passed as a number with a fraction. Cut to 2024 it would put 1 in January;
    // instead nothing matches, which is still a successful count, with opened true.
    const auto counts = MonthProportions::count(records.db(), 2024.5, QStringLiteral("总人数占比"));
    QVERIFY(counts.opened);
    QCOMPARE(counts.months, Months{});
}

void TestMonthProportions::unreadableRecordSet()
{
    TestDatabase records;
    QVERIFY(records.isValid());
    QVERIFY(records.addDated(QStringLiteral("2024-01-01")) > 0);
    QVERIFY(records.db().execute(QStringLiteral("drop table main_qvzt_com")));
    QVERIFY(!MonthProportions::count(records.db(), 2024, QStringLiteral("总人数占比")).opened);
}

void TestMonthProportions::damagedPagesReadAsNotOpened_data()
{
    QTest::addColumn<QString>("measure");
    QTest::newRow("all records") << QStringLiteral("总人数占比");
    QTest::newRow("arrived") << QStringLiteral("到岗人数占比");
    QTest::newRow("not tracked") << QStringLiteral("未录用跟踪占比");
}

void TestMonthProportions::damagedPagesReadAsNotOpened()
{
    QFETCH(QString, measure);

    // 3,000 records spread over the year; pages in the middle of the file are then
    // overwritten, so the statement prepares and the first rows come, but the walk
    // breaks off. Counting only the rows read would draw a wrong chart.
    TestDatabase records;
    QVERIFY(records.isValid());
    QVERIFY(records.db().execute(QStringLiteral("begin")));
    for (int i = 0; i < 3000; ++i) {
        const QString day = QStringLiteral("2024-%1-15").arg(i % 12 + 1, 2, 10, QChar(u'0'));
        QVERIFY(records.add(day, QStringLiteral("应聘者%1").arg(i), QStringLiteral("138"),
                            i % 2 ? QStringLiteral("是") : QStringLiteral("否")) > 0);
    }
    QVERIFY(records.db().execute(QStringLiteral("commit")));
    QVERIFY(MonthProportions::count(records.db(), 2024, measure).opened);
    QVERIFY(records.damageMiddlePages());

    const auto counts = MonthProportions::count(records.db(), 2024, measure);
    QVERIFY(!counts.opened);
    // The totals gathered before the walk broke off are dropped, not handed out as partial
    // figures.
    QCOMPARE(counts.months, Months{});

    // The window then keeps the chart it had, as for a statement that cannot run.
    ChartItemList items({{QStringLiteral("1月份"), 0x000102, 250}});
    SliceColours colours;
    MonthProportions::apply(items, counts, colours);
    QCOMPARE(items.at(0), (ChartItem{QStringLiteral("1月份"), 0x000102, 250}));
}

void TestMonthProportions::itemsNamedAndColouredByMonth()
{
    MonthProportions::Counts counts;
    counts.opened = true;
    for (int m = 0; m < 12; ++m)
        counts.months[m] = 20 - m;

    ChartItemList items = ChartItemList::placeholder();
    quint32 tick = 5000;
    SliceColours colours([&tick] { return tick += 17; });
    MonthProportions::apply(items, counts, colours);

    QCOMPARE(items.count(), 12);
    for (int m = 1; m <= 12; ++m) {
        const ChartItem& item = items.at(m - 1);
        QCOMPARE(item.name, QString::number(m) + QStringLiteral("月份"));
        QCOMPARE(item.value, double(20 - (m - 1)));
        // The lower bound is the month plus 100, and the draw adds at most 32767. January
        // therefore lies between 101 and 32868, December between 112 and 32879.
        QVERIFY(item.colour >= quint32(m + 100));
        QVERIFY(item.colour <= quint32(m + 100 + 32767));
    }
}

// A failed count still brings the list to twelve items. The two already there keep their name,
// colour and value, and the third shows that added places hold default items.
void TestMonthProportions::failedCountKeepsItemsButMakesTwelve()
{
    ChartItemList items({{QStringLiteral("已到岗"), 0x000102, 4}, {QStringLiteral("未到岗"), 0x000304, 1}});
    SliceColours colours;
    MonthProportions::apply(items, MonthProportions::Counts{}, colours);
    QCOMPARE(items.count(), 12);
    QCOMPARE(items.at(0), (ChartItem{QStringLiteral("已到岗"), 0x000102, 4}));
    QCOMPARE(items.at(1), (ChartItem{QStringLiteral("未到岗"), 0x000304, 1}));
    QCOMPARE(items.at(2), ChartItem{});
}

QTEST_GUILESS_MAIN(TestMonthProportions)
#include "tst_MonthProportions.moc"
