#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "DateTyping.h"
#include "common/DatePicker.h"

// The shared date picker driven as a user drives it: a click into a section of
// the shown date, maybe Home, then the date typed key by key.
class TestDatePicker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void typedDateLands_data();
    void typedDateLands();
    void backspaceTakesBackTheLastKey();
    void separatorKeyWithoutTypingMovesOn();
    void tabAfterAWholeDateLeaves();

private:
    struct Window {
        QWidget top;
        DatePicker* picker = nullptr;
        QLineEdit* other = nullptr;
    };
    static bool open(Window& window, const QString& format, const QDate& start);
};

bool TestDatePicker::open(Window& window, const QString& format, const QDate& start)
{
    auto* layout = new QVBoxLayout(&window.top);
    window.picker = new DatePicker(start, &window.top);
    window.picker->setDisplayFormat(format);
    window.picker->setCalendarPopup(true);
    window.picker->setMinimumDate(QDate(100, 1, 1));
    window.picker->setMinimumWidth(160);
    window.other = new QLineEdit(&window.top);
    layout->addWidget(window.picker);
    layout->addWidget(window.other);
    window.top.show();
    return QTest::qWaitForWindowActive(&window.top);
}

void TestDatePicker::typedDateLands_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<int>("clickedSection");
    QTest::addColumn<bool>("home");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("expected");

    const QString slashes = QStringLiteral("yyyy/M/d");
    const QString dashes = QStringLiteral("yyyy-MM-dd");
    const QDate start(2027, 1, 3);
    const QDate march1(2024, 3, 1);
    QTest::newRow("as shown, two-digit month and day") << slashes << start << 0 << false << "2024/03/01" << march1;
    QTest::newRow("no separators") << slashes << start << 0 << false << "20240301" << march1;
    QTest::newRow("dashes into slashes") << slashes << start << 0 << false << "2024-3-1" << march1;
    QTest::newRow("one-digit month and day") << slashes << start << 0 << false << "2024/3/1" << march1;
    QTest::newRow("dots") << slashes << start << 0 << false << "2024.3.1" << march1;
    QTest::newRow("two-digit month and day, one-digit form shown")
        << slashes << start << 0 << false << "2024/12/25" << QDate(2024, 12, 25);
    QTest::newRow("one-digit month, two-digit day")
        << slashes << start << 0 << false << "2024/3/15" << QDate(2024, 3, 15);
    QTest::newRow("whole date from the month section") << slashes << start << 1 << false << "2024/03/01" << march1;
    QTest::newRow("whole date from the day section") << slashes << start << 2 << false << "20240301" << march1;
    QTest::newRow("Home after a click into the day") << slashes << start << 2 << true << "2024/03/01" << march1;
    QTest::newRow("month alone") << slashes << start << 1 << false << "7" << QDate(2027, 7, 3);
    QTest::newRow("month and day") << slashes << start << 1 << false << "12/25" << QDate(2027, 12, 25);
    QTest::newRow("day alone") << slashes << start << 2 << false << "15" << QDate(2027, 1, 15);
    QTest::newRow("year alone") << slashes << start << 0 << false << "2031" << QDate(2031, 1, 3);
    QTest::newRow("leap day from a month's last day")
        << slashes << QDate(2027, 1, 31) << 0 << false << "2024/02/29" << QDate(2024, 2, 29);
    QTest::newRow("a day the month lacks is refused")
        << slashes << start << 0 << false << "2023/2/29" << QDate(2023, 2, 2);
    QTest::newRow("a thirteenth month is refused") << slashes << start << 0 << false << "2024/13" << QDate(2024, 1, 3);
    QTest::newRow("keys past the last section are refused")
        << slashes << start << 0 << false << "2024/03/019" << march1;
    QTest::newRow("a second separator is refused") << slashes << start << 0 << false << "2024//3/1" << march1;

    QTest::newRow("dashed form as shown") << dashes << start << 0 << false << "2024-03-01" << march1;
    QTest::newRow("dashed, no separators") << dashes << start << 0 << false << "20240301" << march1;
    QTest::newRow("dashed, one-digit month and day") << dashes << start << 0 << false << "2024-3-1" << march1;
    QTest::newRow("dashed, slashes typed") << dashes << start << 0 << false << "2024/3/1" << march1;
    QTest::newRow("dashed, from the day section") << dashes << start << 2 << false << "2024-03-01" << march1;
    QTest::newRow("dashed, day alone") << dashes << start << 2 << false << "09" << QDate(2027, 1, 9);
}

void TestDatePicker::typedDateLands()
{
    QFETCH(QString, format);
    QFETCH(QDate, start);
    QFETCH(int, clickedSection);
    QFETCH(bool, home);
    QFETCH(QString, typed);
    QFETCH(QDate, expected);

    Window window;
    QVERIFY(open(window, format, start));
    QSignalSpy reported(window.picker, &QDateEdit::dateChanged);
    QVERIFY(DateTyping::clickSection(window.picker, clickedSection));
    QCOMPARE(window.picker->focusWidget(), window.picker);
    if (home)
        QTest::keyClick(window.picker, Qt::Key_Home);
    QTest::keyClicks(window.picker, typed);

    // Taken while typing, so a command started from the keyboard reads it.
    QCOMPARE(window.picker->date(), expected);
    QVERIFY(!reported.isEmpty());
    QCOMPARE(reported.last().at(0).toDate(), expected);

    // Leaving with the mouse: what shows is the date taken.
    QTest::mouseClick(window.top.windowHandle(), Qt::LeftButton, Qt::KeyboardModifiers(),
                      window.other->geometry().center());
    QCOMPARE(window.other->hasFocus(), true);
    QCOMPARE(window.picker->date(), expected);
    QCOMPARE(window.picker->text(), expected.toString(format));
}

void TestDatePicker::backspaceTakesBackTheLastKey()
{
    Window window;
    QVERIFY(open(window, QStringLiteral("yyyy/M/d"), QDate(2027, 1, 3)));
    QVERIFY(DateTyping::clickSection(window.picker, 0));
    QTest::keyClicks(window.picker, QStringLiteral("2024/03/05"));
    QCOMPARE(window.picker->date(), QDate(2024, 3, 5));
    QTest::keyClick(window.picker, Qt::Key_Backspace);
    QTest::keyClicks(window.picker, QStringLiteral("1"));
    QCOMPARE(window.picker->date(), QDate(2024, 3, 1));

    // Everything typed taken back: the date it had.
    for (int key = 0; key < 10; ++key)
        QTest::keyClick(window.picker, Qt::Key_Backspace);
    QCOMPARE(window.picker->date(), QDate(2027, 1, 3));
    QCOMPARE(window.picker->text(), QStringLiteral("2027/1/3"));
}

void TestDatePicker::separatorKeyWithoutTypingMovesOn()
{
    // Up and Down still step the section the user went to, as in any date picker.
    Window window;
    QVERIFY(open(window, QStringLiteral("yyyy/M/d"), QDate(2027, 1, 3)));
    QVERIFY(DateTyping::clickSection(window.picker, 0));
    QTest::keyClick(window.picker, '/');
    QTest::keyClick(window.picker, Qt::Key_Up);
    QCOMPARE(window.picker->date(), QDate(2027, 2, 3));
    QTest::keyClicks(window.picker, QStringLiteral("5"));
    QCOMPARE(window.picker->date(), QDate(2027, 5, 3));
}

void TestDatePicker::tabAfterAWholeDateLeaves()
{
    Window window;
    QVERIFY(open(window, QStringLiteral("yyyy-MM-dd"), QDate(2027, 1, 3)));
    QVERIFY(DateTyping::clickSection(window.picker, 0));
    QTest::keyClicks(window.picker, QStringLiteral("20240301"));
    QTest::keyClick(window.picker, Qt::Key_Tab);
    QCOMPARE(window.other->hasFocus(), true);
    QCOMPARE(window.picker->text(), QStringLiteral("2024-03-01"));
}

QTEST_MAIN(TestDatePicker)
#include "tst_DatePicker.moc"
