/*
 * Checks how the text of a year box becomes a number and which numbers count as a year. Each row
 * holds a text, the number it should give and the verdict, and the verdict is asked of the number
 * just read. A separate test fixes how closely such a number must agree with a whole year to match
 * it.
 */
#include <QTest>

#include "stats/YearText.h"

class TestYearText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsYearBoxTexts_data();
    void readsYearBoxTexts();
    void matchesOnlyThatYear();
};

void TestYearText::readsYearBoxTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::addColumn<bool>("accepted");

    // Text that does not begin with a number reads as 0, which lies below the accepted years, so
    // it is refused without a separate error state.
    QTest::newRow("letters give no number") << QStringLiteral("abc") << 0.0 << false;
    QTest::newRow("empty text") << QString() << 0.0 << false;
    QTest::newRow("2000 itself is refused") << QStringLiteral("2000") << 2000.0 << false;
    QTest::newRow("3000 itself is refused") << QStringLiteral("3000") << 3000.0 << false;
    QTest::newRow("2001 is the first year") << QStringLiteral("2001") << 2001.0 << true;
    QTest::newRow("2999 is the last year") << QStringLiteral("2999") << 2999.0 << true;
    QTest::newRow("a year not in the list") << QStringLiteral("2010") << 2010.0 << true;
    QTest::newRow("year with 年 after it") << QStringLiteral("2015年") << 2015.0 << true;
    QTest::newRow("full-width digits") << QStringLiteral("２０２４") << 2024.0 << true;
    QTest::newRow("full-width digits and 年") << QStringLiteral("２０１５年") << 2015.0 << true;
    QTest::newRow("leading spaces, full-width too") << QStringLiteral(" \u3000 2024") << 2024.0 << true;
    QTest::newRow("number after a letter is not read") << QStringLiteral("y2024") << 0.0 << false;
    QTest::newRow("sign and decimals") << QStringLiteral("+2024.5abc") << 2024.5 << true;
    QTest::newRow("negative year") << QStringLiteral("-2024") << -2024.0 << false;
    QTest::newRow("exponent") << QStringLiteral("2.024e3") << 2024.0 << true;
    QTest::newRow("e without digits ends the number") << QStringLiteral("2024e") << 2024.0 << true;
    QTest::newRow("point with no digits after") << QStringLiteral("2024.") << 2024.0 << true;
    QTest::newRow("lone sign") << QStringLiteral("-") << 0.0 << false;
    QTest::newRow("just above 2000") << QStringLiteral("2000.000001") << 2000.000001 << true;
    // Together with the row before, this brackets the margin: 0.000001 above 2000 is accepted,
    // 0.00000001 above it is refused.
    QTest::newRow("within the margin of 2000") << QStringLiteral("2000.00000001") << 2000.00000001 << false;
    // Too large for a double, this reads as 0 and not as infinity.
    QTest::newRow("overflowing exponent") << QStringLiteral("1e999") << 0.0 << false;
}

void TestYearText::readsYearBoxTexts() {
    QFETCH(QString, text);
    QFETCH(double, number);
    QFETCH(bool, accepted);

    const double read = YearText::readNumber(text);
    // QCOMPARE on doubles allows about one part in 10^12, near 2e-9 at 2000, so it still tells
    // 2000.00000001 from 2000.
    QCOMPARE(read, number);
    QCOMPARE(YearText::isAccepted(read), accepted);
}

void TestYearText::matchesOnlyThatYear() {
    QVERIFY(YearText::matches(2024.0, 2024));
    QVERIFY(YearText::matches(2024.00000005, 2024));
    // 2024.5 matches neither neighbour: the number is not rounded or cut to a year first.
    QVERIFY(!YearText::matches(2024.5, 2024));
    QVERIFY(!YearText::matches(2024.5, 2025));
    QVERIFY(!YearText::matches(2024.0, 2023));
}

QTEST_GUILESS_MAIN(TestYearText)
#include "tst_YearText.moc"
