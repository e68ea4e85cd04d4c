#include <QTest>

#include "common/MaskedNumber.h"

// What a masked telephone number shows: a mainland mobile number its first
// three and last four digits, however it was written; anything else only its
// last four digits, nothing else of it readable.
class TestMaskedNumber : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shown_data();
    void shown();
    void shownUtf8IsTheSame();
};

void TestMaskedNumber::shown_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("mobile") << "13800138000"
                            << "138****8000";
    QTest::newRow("mobile with spaces") << "138 0013 8000"
                                        << "138****8000";
    QTest::newRow("mobile with dashes") << "138-0013-8000"
                                        << "138****8000";
    QTest::newRow("mobile with +86") << "+86 138 0013 8000"
                                     << "138****8000";
    QTest::newRow("mobile with 0086") << "0086-13800138000"
                                      << "138****8000";
    QTest::newRow("mobile in full-width digits") << "１３８００１３８０００"
                                                 << "138****8000";
    QTest::newRow("landline keeps its last four") << "0755-86427531"
                                                  << "*********7531";
    QTest::newRow("twelve digits are no mobile") << "138001380001"
                                                 << "********0001";
    QTest::newRow("ten digits starting with 1") << "1380013800"
                                                << "******3800";
    QTest::newRow("86 before a landline stays digits") << "8602012345678"
                                                       << "*********5678";
    QTest::newRow("letters mixed in are hidden too") << "tel138x00138000"
                                                     << "***********8000";
    QTest::newRow("last digits apart") << "12-34-56"
                                       << "***34*56";
    QTest::newRow("short number") << "110"
                                  << "110";
    QTest::newRow("no digit at all") << "无"
                                     << "*";
    QTest::newRow("empty stays empty") << ""
                                       << "";
}

void TestMaskedNumber::shown()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QCOMPARE(MaskedNumber::shown(stored), expected);
}

void TestMaskedNumber::shownUtf8IsTheSame()
{
    for (const QString stored : {QStringLiteral("+86 138 0013 8000"), QStringLiteral("电话0755-86427531")})
        QCOMPARE(QString::fromUtf8(MaskedNumber::shownUtf8(stored.toUtf8())), MaskedNumber::shown(stored));
}

QTEST_GUILESS_MAIN(TestMaskedNumber)
#include "tst_MaskedNumber.moc"
