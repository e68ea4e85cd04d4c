/*
 * Checks the text forms of a record's fields: dates, weekday names, remarks, yes or no, and
 * trimmed input. Reading a date reports no error: text that is no date gives 1 January of the year
 * 100. readDate, readDay and readDayUtf8 must agree on that and on good dates alike. What
 * storageDateText writes, readDate must read back, and the same holds for yesNoText and isYes.
 */
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include "common/RecordText.h"

class TestRecordText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void storageDateText_data();
    void storageDateText();
    void readDate_data();
    void readDate();
    void readDateGivesInvalidDateForJunk_data();
    void readDateGivesInvalidDateForJunk();
    void timeSkippedByClockChangeKeepsItsDate();
    void storageTextReadsBack_data();
    void storageTextReadsBack();
    void weekdayName_data();
    void weekdayName();
    void sanitizeRemark_data();
    void sanitizeRemark();
    void yesNo_data();
    void yesNo();
    void trimSpaces_data();
    void trimSpaces();
};

void TestRecordText::storageDateText_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");

    QTest::newRow("month and day get a leading zero") << QDate(2024, 3, 5) << "2024-03-05";
    QTest::newRow("two-digit month and day") << QDate(2024, 11, 30) << "2024-11-30";
    QTest::newRow("last minute of a year keeps its day")
        << QDateTime(QDate(2023, 12, 31), QTime(23, 59)).date() << "2023-12-31";
    // Month and day are padded to two digits but the year is not padded to four. This is also the
    // text of the date that stands for junk, so it has to read back.
    QTest::newRow("year 100 has no leading zero") << QDate(100, 1, 1) << "100-01-01";
    QTest::newRow("leap day") << QDate(2024, 2, 29) << "2024-02-29";
    // An invalid QDate gives empty text, while the junk date of the year 100 is a valid QDate and
    // gives "100-01-01".
    QTest::newRow("no date gives no text") << QDate() << "";
}

void TestRecordText::storageDateText()
{
    QFETCH(QDate, date);
    QFETCH(QString, text);
    QCOMPARE(RecordText::storageDateText(date), text);
}

void TestRecordText::readDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");

    // The time parts default to zero, because a text without a time has to read as midnight.
    const auto at = [](int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
        return QDateTime(QDate(y, m, d), QTime(h, mi, s));
    };
    QTest::newRow("storage date text") << "2024-03-05" << at(2024, 3, 5);
    QTest::newRow("slashes, one-digit parts") << "2024/3/5" << at(2024, 3, 5);
    QTest::newRow("full stops") << "2024.3.5" << at(2024, 3, 5);
    QTest::newRow("colons") << "2024:3:5" << at(2024, 3, 5);
    QTest::newRow("Chinese signs") << "2024年3月5日" << at(2024, 3, 5);
    QTest::newRow("Chinese signs, two-digit parts") << "2024年03月05日" << at(2024, 3, 5);
    QTest::newRow("Chinese signs without 日") << "2024年3月5" << at(2024, 3, 5);
    QTest::newRow("eight digits") << "20240305" << at(2024, 3, 5);
    // Digits are taken greedily, four for the year and up to two for the month: 2024, 03, 5. The
    // junk row 202435 shows the other side, where the month becomes 35.
    QTest::newRow("seven digits: the month takes two") << "2024035" << at(2024, 3, 5);
    QTest::newRow("mixed separators") << "2024/03-05" << at(2024, 3, 5);
    QTest::newRow("separator after the day") << "2024-03-05-" << at(2024, 3, 5);
    QTest::newRow("space after the day") << "2024-03-05 " << at(2024, 3, 5);
    // No century is added, so the result is the year 24 and not 2024.
    QTest::newRow("two-digit year is taken as written") << "24-3-5" << at(24, 3, 5);
    QTest::newRow("year 100") << "100-01-01" << at(100, 1, 1);
    QTest::newRow("four-digit year with a leading zero") << "0999-01-01" << at(999, 1, 1);
    QTest::newRow("leap day in a leap year") << "2024-02-29" << at(2024, 2, 29);
    QTest::newRow("leap day in 2000") << "2000-02-29" << at(2000, 2, 29);

    QTest::newRow("time with seconds") << "2024-03-05 10:30:00" << at(2024, 3, 5, 10, 30);
    QTest::newRow("time without seconds") << "2024/3/5 10:30" << at(2024, 3, 5, 10, 30);
    // A lone hour is enough; minutes and seconds count as zero.
    QTest::newRow("hour only") << "2024-03-05 9" << at(2024, 3, 5, 9);
    QTest::newRow("several spaces before the time") << "2024-03-05   10:30" << at(2024, 3, 5, 10, 30);
    QTest::newRow("last second of the day") << "2024-03-05 23:59:59" << at(2024, 3, 5, 23, 59, 59);
    QTest::newRow("Chinese time signs") << "2024年3月5日10时30分5秒" << at(2024, 3, 5, 10, 30, 5);
    QTest::newRow("Chinese date, space, colon time") << "2024年3月5日 10:30" << at(2024, 3, 5, 10, 30);
    QTest::newRow("Chinese hour only") << "2024年3月5日10时" << at(2024, 3, 5, 10);
    // Without separators each part takes its full width: 2024, 03, 05, 10, 30, 00.
    QTest::newRow("all digits with time") << "20240305103000" << at(2024, 3, 5, 10, 30);
    QTest::newRow("digits, space, digits") << "20240305 1030" << at(2024, 3, 5, 10, 30);
    // The colon after the day only separates date and time; the hour starts at 10.
    QTest::newRow("time after a colon") << "2024-03-05:10:30" << at(2024, 3, 5, 10, 30);
    QTest::newRow("time after a hyphen") << "2024-03-05-10:30" << at(2024, 3, 5, 10, 30);
    QTest::newRow("time after a slash and a space") << "2024/3/5/ 10:20" << at(2024, 3, 5, 10, 20);
    QTest::newRow("time after a full stop, hour only") << "2024.3.5.9" << at(2024, 3, 5, 9);
}

void TestRecordText::readDate()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const QDateTime read = RecordText::readDate(text);
    // Date and time are compared apart because comparing two QDateTime values compares moments,
    // which would bring their time zones into the test.
    QCOMPARE(read.date(), expected.date());
    QCOMPARE(read.time(), expected.time());
    QCOMPARE(RecordText::readDay(text), expected.date());
    // The UTF-8 reader gets the same text, so the rows with 年, 月 and 日 also try signs of several
    // bytes.
    QCOMPARE(RecordText::readDayUtf8(text.toUtf8()), expected.date());
}

void TestRecordText::readDateGivesInvalidDateForJunk_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("word") << "明天";
    QTest::newRow("year and month only") << "2024-03";
    QTest::newRow("year and month in Chinese") << "2024年3月";
    QTest::newRow("month 13") << "2024-13-01";
    QTest::newRow("month 0") << "2024-00-10";
    // Zero and out-of-range parts are refused, not rolled over into the neighbouring month.
    QTest::newRow("day 0") << "2024-03-00";
    QTest::newRow("30 February") << "2024-02-30";
    QTest::newRow("leap day in a common year") << "2023-02-29";
    // 1900 can be divided by 100 but not by 400, so it is no leap year; 2000 in the table above is
    // one.
    QTest::newRow("leap day in 1900") << "1900-02-29";
    QTest::newRow("year 0") << "0-01-01";
    QTest::newRow("year 0 in the storage form") << "0000-01-01";
    // The first ten characters alone are a good date, so a reader must not stop after the day; the
    // long tail has to spoil it.
    QTest::newRow("storage form followed by a long text") << "2024-03-05 " + QString(70, u'x');
    QTest::newRow("month 35 from run-together digits") << "202435";
    QTest::newRow("five-digit year") << "12024-03-05";
    QTest::newRow("three-digit day") << "2024-03-005";
    // Once the month is run together with the year, the day must be too: 20240305 is good,
    // 202403-05 is not.
    QTest::newRow("year and month run together, then a hyphen") << "202403-05";
    // The same rule holds for the time: after the colon behind the hour, minutes and seconds
    // cannot be run together.
    QTest::newRow("time with seconds mixing digits and colons") << "2024-03-05 10:3005";
    QTest::newRow("hour 24") << "2024-03-05 24:00";
    QTest::newRow("minute 60") << "2024-03-05 10:60";
    QTest::newRow("second 60") << "2024-03-05 10:30:60";
    QTest::newRow("three-digit hour") << "2024-03-05 100:00";
    QTest::newRow("letter after the date") << "2024-03-05x";
    QTest::newRow("ISO T separator") << "2024-03-05T10:30:00";
    QTest::newRow("space before the date") << " 2024-03-05";
    // Spaces are allowed after the day but not after the time, so the reader has no general
    // trimming at the end.
    QTest::newRow("space after the time") << "2024-03-05 10:30 ";
    QTest::newRow("text after the time") << "2024-03-05 10:30:00 PM";
    // These characters are digits to Unicode, but only ASCII digits count here.
    QTest::newRow("full-width digits") << "２０２４-03-05";
    QTest::newRow("wrong Chinese sign for the month") << "2024年3日5月";
    QTest::newRow("two separators in a row") << "2024--03-05";
    // One separator may follow the day, and spaces may follow it, as in 2024/3/5/ 10:20 above. A
    // second separator makes the text junk.
    QTest::newRow("two separators before the time") << "2024-03-05-:10:30";
    QTest::newRow("separator after the day, then junk") << "2024-03-05:x";
}

void TestRecordText::readDateGivesInvalidDateForJunk()
{
    QFETCH(QString, text);
    const QDateTime read = RecordText::readDate(text);
    // The result for junk is a real date, so isValid() cannot tell it from a good one; callers
    // have to compare with invalidDate(). The text 100-01-01 reads as the same day.
    QCOMPARE(read.date(), QDate(100, 1, 1));
    QCOMPARE(read.time(), QTime(0, 0));
    QCOMPARE(RecordText::readDay(text), QDate(100, 1, 1));
    QCOMPARE(RecordText::readDayUtf8(text.toUtf8()), QDate(100, 1, 1));
    QCOMPARE(RecordText::invalidDate(), QDate(100, 1, 1));
}

void TestRecordText::timeSkippedByClockChangeKeepsItsDate()
{
    // In São Paulo the clocks jumped from 00:00 to 01:00 on 4 November 2018, so
    // that midnight does not exist as a local time.
    if (!QFile::exists(QStringLiteral("/usr/share/zoneinfo/America/Sao_Paulo")))
        QSKIP("no time zone data");
    // The zone belongs to the whole process, so the old value is kept for the guard below.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "America/Sao_Paulo");
    // A failed QVERIFY returns from the method at once. The guard still runs then, so later tests
    // do not inherit the foreign zone.
    const auto restore = qScopeGuard([&] {
        // A null value means that TZ was not set, and it is removed again instead of being set to
        // an empty text.
        if (oldTz.isNull()) {
            qunsetenv("TZ");
        } else {
            qputenv("TZ", oldTz);
        }
    });
    // Checks the premise: if this midnight existed as a local time, the rest would prove nothing.
    QVERIFY(!QDateTime(QDate(2018, 11, 4), QTime(0, 0)).isValid());

    const QDateTime read = RecordText::readDate(u"2018-11-04");
    // A plain local QDateTime would be invalid here, as the line above shows, so readDate must
    // build its result in a way that does not depend on the zone's clock changes.
    QVERIFY(read.isValid());
    QCOMPARE(read.date(), QDate(2018, 11, 4));
    QCOMPARE(read.time(), QTime(0, 0));
}

void TestRecordText::storageTextReadsBack_data()
{
    QTest::addColumn<QDate>("date");
    QTest::newRow("ordinary day") << QDate(2024, 3, 5);
    QTest::newRow("end of year") << QDate(2023, 12, 31);
    QTest::newRow("leap day") << QDate(2024, 2, 29);
    QTest::newRow("year 100") << QDate(100, 1, 1);
    // The last year with four digits; a fifth digit is refused, as the junk table shows.
    QTest::newRow("four-digit limit") << QDate(9999, 12, 31);
}

void TestRecordText::storageTextReadsBack()
{
    QFETCH(QDate, date);
    QCOMPARE(RecordText::readDate(RecordText::storageDateText(date)).date(), date);
}

void TestRecordText::weekdayName_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("name");

    QTest::newRow("Sunday 2024-03-03") << QDate(2024, 3, 3) << "周日";
    QTest::newRow("Monday 2024-03-04") << QDate(2024, 3, 4) << "周一";
    QTest::newRow("Tuesday 2024-03-05") << QDate(2024, 3, 5) << "周二";
    QTest::newRow("Wednesday 2024-03-06") << QDate(2024, 3, 6) << "周三";
    QTest::newRow("Thursday 2024-03-07") << QDate(2024, 3, 7) << "周四";
    QTest::newRow("Friday 2024-03-08") << QDate(2024, 3, 8) << "周五";
    QTest::newRow("Saturday 2024-03-09") << QDate(2024, 3, 9) << "周六";
    // Because the junk date is a valid QDate, it gets a weekday like any other; only an invalid
    // QDate gives empty text.
    QTest::newRow("the no-date date is a Friday") << QDate(100, 1, 1) << "周五";
    QTest::newRow("no date has no name") << QDate() << "";
}

void TestRecordText::weekdayName()
{
    QFETCH(QDate, date);
    QFETCH(QString, name);
    QCOMPARE(RecordText::weekdayName(date), name);
}

// Three signs are replaced one for one and the straight double quote is dropped, so a remark can
// become shorter: '",= has four characters and ’，〓 three. The new signs all have two-byte GBK
// codes.
void TestRecordText::sanitizeRemark_data()
{
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("saved");

    QTest::newRow("apostrophe becomes a right quotation mark") << "it's"
                                                               << "it’s";
    QTest::newRow("double quotes are removed and nothing else") << "说\"不来\"了"
                                                                << "说不来了";
    QTest::newRow("comma and equals sign") << "a,b=c"
                                           << "a，b〓c";
    QTest::newRow("every occurrence") << "a,,b==c''"
                                      << "a，，b〓〓c’’";
    QTest::newRow("all four together") << "'\",="
                                       << "’，〓";
    // The full-width comma and the brackets are not among the four, so a remark that was already
    // saved passes through unchanged.
    QTest::newRow("text without the four comes back unchanged") << "家里有事，下周再来。(无)"
                                                                << "家里有事，下周再来。(无)";
    QTest::newRow("line breaks stay") << "第一行\r\n第二行"
                                      << "第一行\r\n第二行";
    QTest::newRow("empty stays empty") << ""
                                       << "";
}

void TestRecordText::sanitizeRemark()
{
    QFETCH(QString, remark);
    QFETCH(QString, saved);
    QCOMPARE(RecordText::sanitizeRemark(remark), saved);
}

// Only the exact text 是 counts as yes. Spaces are not trimmed here, so input with spaces around it
// reads as no.
void TestRecordText::yesNo_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("yes");

    QTest::newRow("是") << "是" << true;
    QTest::newRow("否") << "否" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("space before") << " 是" << false;
    QTest::newRow("space after") << "是 " << false;
    QTest::newRow("other word") << "yes" << false;
    QTest::newRow("doubled") << "是是" << false;
}

void TestRecordText::yesNo()
{
    QFETCH(QString, text);
    QFETCH(bool, yes);
    QCOMPARE(RecordText::isYes(text), yes);
    // Writing and reading back must agree for both values, so the text for no may be anything but
    // 是.
    QCOMPARE(RecordText::isYes(RecordText::yesNoText(yes)), yes);
}

// Only the ASCII space and the full-width space U+3000 are trimmed. QString::trimmed() would also
// take tabs, line breaks and the no-break space, so it cannot replace this method.
void TestRecordText::trimSpaces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");

    QTest::newRow("ASCII spaces at both ends") << "  张三  "
                                               << "张三";
    QTest::newRow("full-width spaces at both ends") << "\u3000张三\u3000\u3000"
                                                    << "张三";
    // The two kinds may alternate, so trimming one kind and then the other in a single pass would
    // leave some behind.
    QTest::newRow("mixed spaces") << " \u3000 13800138000\u3000 "
                                  << "13800138000";
    QTest::newRow("inner spaces stay") << " 张 三 "
                                       << "张 三";
    QTest::newRow("tabs are not trimmed") << "\t张三\t"
                                          << "\t张三\t";
    QTest::newRow("line breaks are not trimmed") << "张三\r\n"
                                                 << "张三\r\n";
    QTest::newRow("no-break space is not trimmed") << "\u00a0张三"
                                                   << "\u00a0张三";
    // Trimming stops at the first other character: the space before the tab goes, the one behind
    // it stays.
    QTest::newRow("spaces inside a tab are kept") << " \t 张三"
                                                  << "\t 张三";
    QTest::newRow("only spaces") << " \u3000 "
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestRecordText::trimSpaces()
{
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(RecordText::trimSpaces(text), trimmed);
}

QTEST_GUILESS_MAIN(TestRecordText)
#include "tst_RecordText.moc"
