#include <QTest>

#include "stats/SliceColours.h"

class TestSliceColours : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsTheGeneratorByHand();
    void monthColoursStayInBounds_data();
    void monthColoursStayInBounds();
    void sameMillisecondStillDiffers();
    void hugeCountsDoNotBreakTheDraw();
};

// Worked by hand: ticks 0, offset 0 -> state 0 -> 2531011, r = 2531011 >> 16 = 38.
// The offset becomes (0 mod 256) + 100 = 100; the next seed 0 + 100 gives
// 100 * 214013 + 2531011 = 23932311, r = 365.
void TestSliceColours::followsTheGeneratorByHand() {
    SliceColours colours([] { return quint32(0); });
    QCOMPARE(colours.draw(101, 999999), quint32(101 + 38));
    QCOMPARE(colours.offset(), quint32(100));
    QCOMPARE(colours.draw(112, 12 * 999999), quint32(112 + 365));
    // (0 + 100) mod 256 + 100 added to 100.
    QCOMPARE(colours.offset(), quint32(300));

    // A small span takes the draw modulo its width: r = 38 mod 10.
    SliceColours small([] { return quint32(0); });
    QCOMPARE(small.draw(500, 509), quint32(508));
}

void TestSliceColours::monthColoursStayInBounds_data() {
    QTest::addColumn<int>("month");
    QTest::newRow("January") << 1;
    QTest::newRow("December") << 12;
}

void TestSliceColours::monthColoursStayInBounds() {
    QFETCH(int, month);
    quint32 tick = 0;
    SliceColours colours([&tick] { return tick; });
    const qint64 low = month + 100;
    quint32 lowest = 0xFFFFFFFF;
    quint32 highest = 0;
    // Every tick of a stretch, so the draw runs over its whole 15-bit range.
    for (tick = 0; tick < 200000; ++tick) {
        const quint32 colour = colours.draw(low, qint64(month) * 999999);
        lowest = qMin(lowest, colour);
        highest = qMax(highest, colour);
        QCOMPARE(colour >> 16, quint32(0));  // blue byte
    }
    QVERIFY(lowest >= low);
    QVERIFY(highest <= low + 32767);
    // The stretch reaches near both ends, so the bounds above are not vacuous.
    QVERIFY(lowest < low + 100);
    QVERIFY(highest > low + 32767 - 100);
}

void TestSliceColours::sameMillisecondStillDiffers() {
    SliceColours colours([] { return quint32(123456); });
    const quint32 first = colours.draw(101, 999999);
    const quint32 second = colours.draw(101, 999999);
    QVERIFY(first != second);
}

void TestSliceColours::hugeCountsDoNotBreakTheDraw() {
    // A yes count of 999900 makes the bounds meet (low 1000000 > high 999999).
    SliceColours colours([] { return quint32(0); });
    const quint32 colour = colours.draw(999900 + 100, 999999);
    QCOMPARE(colour, quint32(1000000 + 38));
}

QTEST_GUILESS_MAIN(TestSliceColours)
#include "tst_SliceColours.moc"
