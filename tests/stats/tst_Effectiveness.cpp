/*
 * Tests the grouped counting of bookings, arrivals and tracked hires, and the sorting, rate text
 * and CSV output built on it. A new database with the same seven rows is made before every test
 * function and data row, and deleted afterwards. The counting tests read it through
 * Effectiveness::count and compare the result with hand-counted rows, with the figures of the
 * range and month proportions, and with the outcome on a damaged file. The tests of rates, sorting
 * and CSV work on values written in the test and do not read the database.
 */
#include <QTest>

#include "TestDatabase.h"
#include "stats/Effectiveness.h"
#include "stats/MonthProportions.h"
#include "stats/RangeProportions.h"
#include "common/GbkCodec.h"

using Row = Effectiveness::Row;
// Lets a grouping be stored in a QVariant, as a column of the test data requires.
Q_DECLARE_METATYPE(Effectiveness::Grouping)

static bool operator==(const Row& a, const Row& b)
{
    // Covers the name and all three counts, so comparing two lists of rows also checks their
    // order.
    return a.name == b.name && a.booked == b.booked && a.arrived == b.arrived && a.tracked == b.tracked;
}

namespace QTest {
template <>
char* toString(const Row& row)
{
    // QTest frees the returned text with delete[], which is why it is allocated with qstrdup. A
    // failed comparison then prints a row as, for example, 小王 2/1/1.
    return qstrdup(QStringLiteral("%1 %2/%3/%4")
                       .arg(row.name)
                       .arg(row.booked)
                       .arg(row.arrived)
                       .arg(row.tracked)
                       .toUtf8()
                       .constData());
}
}  // namespace QTest

// Bookings, arrivals and tracked hires per person, counted by one grouped
// statement with the range and the yes rule of the proportions charts.
class TestEffectiveness : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void perPerson_data();
    void perPerson();
    void sumsEqualTheProportions();
    void reversedRangeIsEmpty();
    void damagedFileIsNoTable();
    void rates_data();
    void rates();
    void sortKeepsTies();
    void csvBytes();

private:
    TestDatabase* m_data = nullptr;
};

void TestEffectiveness::init()
{
    // Five rows lie in March 2024, among them one on its first day, one on its last and one with a
    // time of day. The other two lie one day before and one day after the month, so a range that
    // is off by a day at either end changes the counts.
    m_data = new TestDatabase;
    QVERIFY(m_data->isValid());
    const QVariant null;
    // addtime, zt, yys, yps, tel, msr, yndg, bs, yngs
    m_data->add("2024-03-01", "甲", "小王", "A", "1", "老李", "是", "", "否");
    m_data->add("2024-03-05 18:30", "甲", "小王", "B", "2", "老李", "否", "", "是");
    m_data->add("2024-03-10", "乙", "", "C", "3", "老赵", "是", "", "是");
    m_data->add("2024-03-31", null, null, "D", "4", null, null, "", null);
    m_data->add("2024-03-15", "乙", "小李", "E", "5", "", "是 ", "", "否");
    // Outside the range.
    m_data->add("2024-02-29", "甲", "小王", "F", "6", "老李", "是", "", "是");
    m_data->add("2024-04-01", "甲", "小王", "G", "7", "老李", "是", "", "是");
}

void TestEffectiveness::cleanup()
{
    delete m_data;
    // The next init makes a new database, so no pointer to the deleted one is kept in between.
    m_data = nullptr;
}

void TestEffectiveness::perPerson_data()
{
    QTest::addColumn<Effectiveness::Grouping>("grouping");
    QTest::addColumn<QList<Row>>("rows");

    // Empty and NULL are one name; "是 " with a space is no yes.
    QTest::newRow("by inviter") << Effectiveness::Grouping::Inviter
                                << QList<Row>{{"", 2, 1, 1}, {"小李", 1, 0, 0}, {"小王", 2, 1, 1}};
    // D has NULL and E an empty interviewer, which together make the nameless row of 2; neither
    // counts as arrived, since D holds NULL there and E a yes with a trailing space.
    QTest::newRow("by interviewer") << Effectiveness::Grouping::Interviewer
                                    << QList<Row>{{"", 2, 0, 0}, {"老李", 2, 1, 1}, {"老赵", 1, 1, 1}};
    // 乙 (U+4E59) is expected before 甲 (U+7532), so names are ordered by character code and not by
    // pinyin, which would put jia before yi.
    QTest::newRow("by entity") << Effectiveness::Grouping::Entity
                               << QList<Row>{{"", 1, 0, 0}, {"乙", 2, 1, 1}, {"甲", 2, 1, 1}};
}

void TestEffectiveness::perPerson()
{
    QFETCH(Effectiveness::Grouping, grouping);
    QFETCH(QList<Row>, rows);
    Effectiveness::Table table = Effectiveness::count(m_data->db(), QDate(2024, 3, 1), QDate(2024, 3, 31), grouping);
    QVERIFY(table.opened);
    // Sorting first makes the comparison independent of the order in which the rows were counted.
    // It also puts the empty name at index 0, which the last check relies on.
    Effectiveness::sort(table.rows, Effectiveness::Name, Qt::AscendingOrder);
    QCOMPARE(table.rows, rows);
    // Arrived are A and C, tracked are B and C, out of the five bookings in the range.
    QCOMPARE(table.total, (Row{"合计", 5, 2, 2}));
    // The placeholder appears only in the cell text; the name in the row itself stays empty, as
    // the expected rows show.
    QCOMPARE(Effectiveness::cellText(table.rows[0], Effectiveness::Name), QStringLiteral("（未填）"));
}

void TestEffectiveness::sumsEqualTheProportions()
{
    const QDate start(2024, 3, 1);
    const QDate end(2024, 3, 31);
    // The range is exactly the month of March, so the range figures and the March figures of the
    // yearly counts must both equal the sums over the rows, whichever grouping is used.
    const auto arrived = RangeProportions::count(m_data->db(), start, end, QStringLiteral("是否到岗占比"));
    const auto tracked = RangeProportions::count(m_data->db(), start, end, QStringLiteral("是否录用跟踪占比"));
    const auto allInMonth = MonthProportions::count(m_data->db(), 2024, QStringLiteral("总人数占比"));
    const auto arrivedInMonth = MonthProportions::count(m_data->db(), 2024, QStringLiteral("到岗人数占比"));
    const auto trackedInMonth = MonthProportions::count(m_data->db(), 2024, QStringLiteral("录用跟踪占比"));

    for (const auto grouping :
         {Effectiveness::Grouping::Inviter, Effectiveness::Grouping::Interviewer, Effectiveness::Grouping::Entity}) {
        const Effectiveness::Table table = Effectiveness::count(m_data->db(), start, end, grouping);
        int booked = 0, arrivedSum = 0, trackedSum = 0;
        for (const Row& row : table.rows) {
            booked += row.booked;
            arrivedSum += row.arrived;
            trackedSum += row.tracked;
        }
        // Each booking is either a yes or a no for arrival, so the two together are all bookings
        // in the range.
        QCOMPARE(booked, arrived.yes + arrived.no);
        QCOMPARE(arrivedSum, arrived.yes);
        QCOMPARE(trackedSum, tracked.yes);
        // Months are indexed from 0, so 2 is March.
        QCOMPARE(booked, allInMonth.months[2]);
        QCOMPARE(arrivedSum, arrivedInMonth.months[2]);
        QCOMPARE(trackedSum, trackedInMonth.months[2]);
        QCOMPARE(table.total.booked, booked);
    }
}

void TestEffectiveness::reversedRangeIsEmpty()
{
    // A start after the end is no error: the table counts as opened but has no rows, and the rate
    // of its zero total is 0.0%.
    const Effectiveness::Table table =
        Effectiveness::count(m_data->db(), QDate(2024, 3, 31), QDate(2024, 3, 1), Effectiveness::Grouping::Inviter);
    QVERIFY(table.opened);
    QVERIFY(table.rows.isEmpty());
    QCOMPARE(Effectiveness::cellText(table.total, Effectiveness::ArrivedRate), QStringLiteral("0.0%"));
}

void TestEffectiveness::damagedFileIsNoTable()
{
    // Enough pages for damage in the middle; one statement, one commit.
    QVERIFY(m_data->db().execute(
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                       "insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
                       "select '2024-03-10', '甲', 'yys' || i, 'yps' || i, i, '老李', '是', "
                       "'a remark long enough to fill pages', '否' from n")));
    QVERIFY(m_data->damageMiddlePages());
    const Effectiveness::Table table =
        Effectiveness::count(m_data->db(), QDate(2024, 1, 1), QDate(2024, 12, 31), Effectiveness::Grouping::Inviter);
    // This flag tells a failed read from a range without bookings, where it stays true. No rows
    // may remain from the part read before the damage.
    QVERIFY(!table.opened);
    QVERIFY(table.rows.isEmpty());
}

void TestEffectiveness::rates_data()
{
    QTest::addColumn<int>("part");
    QTest::addColumn<int>("whole");
    QTest::addColumn<QString>("text");
    QTest::newRow("two thirds") << 2 << 3 << "66.7%";
    QTest::newRow("one third") << 1 << 3 << "33.3%";
    QTest::newRow("all") << 7 << 7 << "100.0%";
    QTest::newRow("none") << 0 << 4 << "0.0%";
    // A whole of 0 gives 0.0% and is not divided by.
    QTest::newRow("nothing booked") << 0 << 0 << "0.0%";
    QTest::newRow("one in eight") << 1 << 8 << "12.5%";
}

void TestEffectiveness::rates()
{
    QFETCH(int, part);
    QFETCH(int, whole);
    // QTEST fetches the expected value from the data column named text, so that column needs no
    // QFETCH.
    QTEST(Effectiveness::rateText(part, whole), "text");
}

void TestEffectiveness::sortKeepsTies()
{
    // The arrival rates are 1 of 4, 1 of 2, 2 of 4 and 1 of 1. Both sorts run descending, yet rows
    // with equal values are expected in ascending order of name.
    QList<Row> rows{{"丙", 4, 1, 0}, {"甲", 2, 1, 2}, {"乙", 4, 2, 1}, {"丁", 1, 1, 1}};
    Effectiveness::sort(rows, Effectiveness::Booked, Qt::DescendingOrder);
    QCOMPARE(rows[0].name, QStringLiteral("丙"));  // tie on 4 broken by name
    QCOMPARE(rows[1].name, QStringLiteral("乙"));
    Effectiveness::sort(rows, Effectiveness::ArrivedRate, Qt::DescendingOrder);
    QCOMPARE(rows[0].name, QStringLiteral("丁"));  // 100%
    QCOMPARE(rows[1].name, QStringLiteral("乙"));  // 50% ahead of 甲's 50% by name
    QCOMPARE(rows[2].name, QStringLiteral("甲"));
    QCOMPARE(rows[3].name, QStringLiteral("丙"));  // 25%
}

void TestEffectiveness::csvBytes()
{
    Effectiveness::Table table;
    table.opened = true;
    // A comma inside a name would split the field, so it is expected as a full-width comma; the
    // empty name is expected as its placeholder.
    table.rows = {{"王,五", 3, 1, 0}, {"", 1, 1, 1}};
    table.total = {"合计", 4, 2, 1};
    const QByteArray bytes = Effectiveness::csvBytes(table, Effectiveness::Grouping::Interviewer);
    const QString expected = QStringLiteral(
        "面试人,预约人数,到岗人数,到岗率,录用跟踪人数,录用跟踪率\r\n"
        "王，五,3,1,33.3%,0,0.0%\r\n"
        "（未填）,1,1,100.0%,1,100.0%\r\n"
        "合计,4,2,50.0%,1,25.0%\r\n");
    QCOMPARE(bytes, Gbk::encode(expected));
    // GBK: 面 is C3 E6; the comma inside the name is the full-width A3 AC.
    QVERIFY(bytes.startsWith("\xC3\xE6"));
    // These bytes are written out by hand and not made by Gbk::encode, so they also hold the
    // encoding itself to GBK.
    QVERIFY(bytes.contains("\xCD\xF5\xA3\xAC\xCE\xE5,3"));
    QVERIFY(bytes.endsWith("25.0%\r\n"));
}

// Nothing here needs a window, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestEffectiveness)
#include "tst_Effectiveness.moc"
