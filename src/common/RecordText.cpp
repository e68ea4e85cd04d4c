#include "common/RecordText.h"

#include <array>

#include <QTime>

namespace {

// Reads a date text from left to right; every step either consumes what it
// expects or makes the whole reading fail.
//
// The forms read, and the fine points:
//   date  := year sep(年) month sep(月) day daySep
//   time  := hour sep(时) [minute sep(分) [second sep(秒)]]
//   text  := date [time]
// - year has 1 to 4 digits, every other part 1 or 2; digits are ASCII only.
//   Digits are taken greedily, so without separators the counts decide:
//   20240305 is 2024-03-05, 2024035 is 2024-03-05, 202435 is month 35 (invalid).
// - sep(X) is one of "-" "/" "." ":", or the Chinese sign X, or nothing; the
//   signs may be mixed (2024/03-05). A separator may also follow the last part.
//   Separators and run-together digits do not mix within the date, nor within a
//   time with seconds: "202403-05", "12024-03-05" and "10:3005" are junk, not
//   dates that happen to fit.
// - daySep is the same with 日 and may be followed by spaces. A time follows the
//   day after any of them or directly ("2024-03-05 10:30", "2024-03-05:10:30",
//   "2024/3/5/ 10:20", "2024年3月5日10时", "202403051030").
// - A year is taken as written: 24 is the year 24, not 2024.
// - A time needs at least the hour; the minute and second default to 0.
// - Anything left over, a date that does not exist (2023-02-29) or a time out of
//   range (24:00) makes the text name no date.
class DateReader {
public:
    explicit DateReader(QStringView text) : m_text(text) {}

    // False when the text names no date; the parts are then not to be used.
    bool read(QDate* dateOut, QTime* timeOut)
    {
        int year, month, day;
        if (!number(4, &year))
            return false;
        const bool yearSeparated = separator(u'年');
        if (!number(2, &month))
            return false;
        if (separator(u'月') != yearSeparated)
            return false;
        if (!number(2, &day))
            return false;
        separator(u'日');
        skipSpaces();
        const QDate date(year, month, day);
        if (!date.isValid())
            return false;
        *dateOut = date;
        *timeOut = QTime(0, 0);
        if (atEnd())
            return true;

        int hour, minute = 0, second = 0;
        if (!number(2, &hour))
            return false;
        const bool hourSeparated = separator(u'时');
        if (!atEnd()) {
            if (!number(2, &minute))
                return false;
            const bool minuteSeparated = separator(u'分');
            if (!atEnd()) {
                if (minuteSeparated != hourSeparated || !number(2, &second))
                    return false;
                separator(u'秒');
            }
        }
        const QTime time(hour, minute, second);
        if (!atEnd() || !time.isValid())
            return false;
        *timeOut = time;
        return true;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }

    bool number(int maxDigits, int* value)
    {
        int digits = 0;
        int result = 0;
        while (digits < maxDigits && !atEnd() && m_text[m_pos] >= u'0' && m_text[m_pos] <= u'9') {
            result = result * 10 + (m_text[m_pos].unicode() - u'0');
            ++m_pos;
            ++digits;
        }
        *value = result;
        return digits > 0;
    }

    static bool isPlainSeparator(char16_t c) { return c == u'-' || c == u'/' || c == u'.' || c == u':'; }

    // Consumes a separator if there is one; "no separator" is allowed too, so the
    // result only tells which of the two it was.
    bool separator(char16_t chineseSign)
    {
        if (atEnd() || !(isPlainSeparator(m_text[m_pos].unicode()) || m_text[m_pos] == chineseSign))
            return false;
        ++m_pos;
        return true;
    }

    void skipSpaces()
    {
        while (!atEnd() && m_text[m_pos] == u' ')
            ++m_pos;
    }

    QStringView m_text;
    qsizetype m_pos = 0;
};

void appendTwoDigits(QString& text, int n)
{
    text += QChar(u'0' + n / 10);
    text += QChar(u'0' + n % 10);
}

bool isTrimmedSpace(QChar c)
{
    return c == u' ' || c == u'\u3000';
}

}  // namespace

namespace RecordText {

QString storageDateText(const QDate& date)
{
    if (!date.isValid())
        return {};
    // Built in place: an export writes one for every listed record.
    QString text = QString::number(date.year());
    text.reserve(text.size() + 6);
    text += u'-';
    appendTwoDigits(text, date.month());
    text += u'-';
    appendTwoDigits(text, date.day());
    return text;
}

QDate invalidDate()
{
    return QDate(100, 1, 1);
}

QDateTime readDate(QStringView text)
{
    QDate date;
    QTime time;
    if (!DateReader(text).read(&date, &time))
        return QDateTime(invalidDate(), QTime(0, 0));
    // A local time that a daylight-saving jump skips is an invalid QDateTime; the
    // text still names that day and hour, so it is kept as written (in UTC).
    const QDateTime local(date, time);
    return local.isValid() ? local : QDateTime(date, time, Qt::UTC);
}

QDate readDay(QStringView text)
{
    // No QDateTime here: making a local one looks up the time zone, which costs
    // more than reading the text when a list of 100,000 rows is filled.
    QDate date;
    QTime time;
    return DateReader(text).read(&date, &time) ? date : invalidDate();
}

QDate readDayUtf8(QByteArrayView text)
{
    const auto digit = [&text](int i) { return text[i] >= '0' && text[i] <= '9'; };
    const auto number = [&text](int from, int digits) {
        int value = 0;
        for (int i = from; i < from + digits; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    // The storage form, which nearly every record holds.
    if (text.size() == 10 && text[4] == '-' && text[7] == '-' && digit(0) && digit(1) && digit(2) && digit(3) &&
        digit(5) && digit(6) && digit(8) && digit(9)) {
        const QDate date(number(0, 4), number(5, 2), number(8, 2));
        if (date.isValid())
            return date;
    }
    // Other ASCII texts are widened in place; anything longer or wider the long way.
    constexpr qsizetype shortText = 64;
    if (text.size() <= shortText) {
        std::array<char16_t, shortText> wide;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const uchar b = uchar(text[i]);
            if (b >= 0x80)
                return readDay(QString::fromUtf8(text));
            wide[size_t(i)] = b;
        }
        return readDay(QStringView(wide.data(), text.size()));
    }
    return readDay(QString::fromUtf8(text));
}

QString weekdayName(const QDate& date)
{
    // QDate counts Monday 1 .. Sunday 7.
    static const char16_t* const names[] = {u"周一", u"周二", u"周三", u"周四", u"周五", u"周六", u"周日"};
    const int day = date.dayOfWeek();
    if (day < 1 || day > 7)
        return {};
    return QString::fromUtf16(names[day - 1]);
}

QString sanitizeRemark(QString text)
{
    // The order matters only in principle: no replacement makes a character a
    // later step looks for.
    text.replace(u'\'', u'\u2019');
    text.remove(u'"');
    text.replace(u',', u'\uFF0C');
    text.replace(u'=', u'\u3013');
    return text;
}

bool isYes(QStringView text)
{
    return text == u"是";
}

QString yesNoText(bool yes)
{
    return yes ? QStringLiteral("是") : QStringLiteral("否");
}

QString trimSpaces(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmedSpace(text[begin]))
        ++begin;
    while (end > begin && isTrimmedSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

}  // namespace RecordText
