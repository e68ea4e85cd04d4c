/*
 * Checks the items behind a chart without drawing one: the placeholder content, what resizing does
 * to existing and new items, and the legend text with its share in percent. The legend cases come
 * from a table whose rows give the item values, the index asked for and the line expected.
 */
#include <QTest>

#include "stats/ChartItemList.h"

class TestChartItemList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void placeholderBeforeAnyCommand();
    void settingTheCountKeepsDropsAndAdds();
    void legendLines_data();
    void legendLines();
};

void TestChartItemList::placeholderBeforeAnyCommand() {
    const ChartItemList items = ChartItemList::placeholder();
    QCOMPARE(items.count(), 12);
    QCOMPARE(items.at(0).name, QStringLiteral("数据项1"));
    QCOMPARE(items.at(0).value, 10.0);
    for (int i = 1; i < 12; ++i) {
        QCOMPARE(items.at(i).name, QString());
        QCOMPARE(items.at(i).value, 0.0);
    }
}

void TestChartItemList::settingTheCountKeepsDropsAndAdds() {
    // Both colours differ from the default of new items, so a kept item cannot be taken for a
    // refilled one.
    ChartItemList items({{QStringLiteral("已跟踪"), 0x123456, 3}, {QStringLiteral("未跟踪"), 0x654321, 1}});

    items.setCount(4);
    QCOMPARE(items.count(), 4);
    QCOMPARE(items.at(0), (ChartItem{QStringLiteral("已跟踪"), 0x123456, 3}));
    QCOMPARE(items.at(1), (ChartItem{QStringLiteral("未跟踪"), 0x654321, 1}));
    // New items: no name, value 0, RGB(200, 10, 10) with red in the lowest byte.
    QCOMPARE(items.at(2), (ChartItem{QString(), 0x0A0AC8, 0}));
    QCOMPARE(items.at(3), (ChartItem{QString(), 0x0A0AC8, 0}));

    items.setCount(1);
    QCOMPARE(items.count(), 1);
    QCOMPARE(items.at(0), (ChartItem{QStringLiteral("已跟踪"), 0x123456, 3}));

    // Growing again does not bring a dropped item back.
    items.setCount(2);
    QCOMPARE(items.at(1), (ChartItem{QString(), 0x0A0AC8, 0}));
}

void TestChartItemList::legendLines_data() {
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("line");

    QTest::newRow("quarter") << QList<double>{12, 36} << 0 << QStringLiteral("A 12[25%]");
    // The share is rounded to the nearest whole percent: 5 of 7 is 71.4 and gives 71, 2 of 7 is
    // 28.6 and gives 29.
    QTest::newRow("rounded down") << QList<double>{5, 2} << 0 << QStringLiteral("A 5[71%]");
    QTest::newRow("rounded up") << QList<double>{5, 2} << 1 << QStringLiteral("B 2[29%]");
    QTest::newRow("zero item listed") << QList<double>{5, 0} << 1 << QStringLiteral("B 0[0%]");
    QTest::newRow("whole chart") << QList<double>{2, 0} << 0 << QStringLiteral("A 2[100%]");
    // With a sum of 0 the share is written as 0%, not as the result of a division by zero.
    QTest::newRow("nothing to share") << QList<double>{0, 0} << 0 << QStringLiteral("A 0[0%]");
}

void TestChartItemList::legendLines() {
    QFETCH(QList<double>, values);
    QFETCH(int, index);
    QFETCH(QString, line);

    ChartItemList items;
    items.setCount(values.size());
    // Items are named by position, A for index 0 and B for index 1, which is the letter the
    // expected line starts with.
    for (int i = 0; i < values.size(); ++i) items.setItem(i, {QString(QChar(u'A' + i)), 0, values.at(i)});
    QCOMPARE(items.legendLine(index), line);
}

QTEST_GUILESS_MAIN(TestChartItemList)
#include "tst_ChartItemList.moc"
