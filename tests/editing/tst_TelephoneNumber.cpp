/*
 * Checks how typed telephone numbers are reduced to plain digits and how those digits become a
 * 64-bit key for comparing. The rows pair typed text with the expected digits: full-width digits
 * become ASCII, other characters fall away, and a leading 86 or 0086 goes when eleven digits
 * starting with 1 follow. The key checks then pass both reduced and raw digits to key().
 */
#include <QTest>

#include "editing/TelephoneNumber.h"

// How typed telephone numbers are reduced before they are compared.
class TestTelephoneNumber : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void normalise_data();
    void normalise();
    void keysOfEqualNumbersMatch();
};

void TestTelephoneNumber::normalise_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("normalised");

    QTest::newRow("plain mobile") << "13800138000"
                                  << "13800138000";
    QTest::newRow("mobile in groups") << "138 0013 8000"
                                      << "13800138000";
    QTest::newRow("+86 with hyphens") << "+86-138-0013-8000"
                                      << "13800138000";
    QTest::newRow("full-width digits with 86") << "８６１３８００１３８０００"
                                               << "13800138000";
    // Four digits go here instead of two, because 0086 is followed by the eleven digits
    // 13800138000.
    QTest::newRow("0086 and a space") << "0086 13800138000"
                                      << "13800138000";
    QTest::newRow("86 in brackets") << "(86)13800138000"
                                    << "13800138000";
    QTest::newRow("full-width brackets and plus") << "（＋８６）138-0013-8000"
                                                  << "13800138000";
    QTest::newRow("landline keeps its area code") << "010-12345678"
                                                  << "01012345678";
    QTest::newRow("landline in brackets") << "(0755) 8765 4321"
                                          << "075587654321";
    // Eleven digits follow the 86 here too, but they start with 7, so the length alone does not
    // decide.
    QTest::newRow("86 before a landline stays") << "86-755-87654321"
                                                << "8675587654321";
    QTest::newRow("86 before a short number stays") << "8613800"
                                                    << "8613800";
    // The 86 is followed by 138001380001, which starts with 1 but is one digit too long.
    QTest::newRow("86 before twelve digits stays") << "86138001380001"
                                                   << "86138001380001";
    QTest::newRow("86 before a number not starting with 1 stays") << "8623800138000"
                                                                  << "8623800138000";
    QTest::newRow("letters dropped") << "tel:13800138000"
                                     << "13800138000";
    QTest::newRow("no digits") << "无"
                               << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestTelephoneNumber::normalise()
{
    QFETCH(QString, typed);
    // QTEST fetches the expected value from the named column itself, so it needs no QFETCH.
    QTEST(TelephoneNumber::normalise(typed), "normalised");
}

void TestTelephoneNumber::keysOfEqualNumbersMatch()
{
    using TelephoneNumber::key;
    // Without this local name, normalise would mean the test slot, which takes no argument.
    auto normalise = [](QStringView typed) { return TelephoneNumber::normalise(typed); };
    QCOMPARE(key(normalise(u"+86 138-0013-8000")), key(normalise(u"13800138000")));
    QVERIFY(key(normalise(u"13800138000")) != key(normalise(u"13800138001")));
    // Leading zeros are part of the number.
    QVERIFY(key(u"0101234") != key(u"101234"));
    // Zero is the key of a number without digits. The number "0" must therefore get another key,
    // or it would match records whose telephone field holds no digits.
    QCOMPARE(key(u""), quint64(0));
    QVERIFY(key(u"0") != 0);
}

QTEST_GUILESS_MAIN(TestTelephoneNumber)
#include "tst_TelephoneNumber.moc"
