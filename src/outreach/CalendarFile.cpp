#include "outreach/CalendarFile.h"

#include "browser/DayInterviews.h"
#include "common/RecordText.h"

namespace CalendarFile {

namespace {

const QString zone = QStringLiteral("Asia/Shanghai");

QString utcStamp(const QDateTime& moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

QString dayText(const QDate& day)
{
    return day.toString(QStringLiteral("yyyyMMdd"));
}

}  // namespace

QString uidOf(qint64 id)
{
    return QStringLiteral("tarsin-record-%1@velmo-tarsin").arg(id);
}

QString summaryOf(const CalendarInterview& interview)
{
    return QStringLiteral("面试：%1（%2）").arg(interview.applicant, interview.entity);
}

QString escapedText(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' || c == u';' || c == u',') {
            escaped.append(u'\\');
            escaped.append(c);
        } else if (c == u'\r') {
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            escaped.append(QStringLiteral("\\n"));
        } else if (c == u'\n') {
            escaped.append(QStringLiteral("\\n"));
        } else if (c.unicode() < 0x20 && c != u'\t') {
            continue;  // control characters are not allowed in TEXT
        } else {
            escaped.append(c);
        }
    }
    return escaped;
}

QByteArray foldedLine(const QString& line)
{
    const QByteArray utf8 = line.toUtf8();
    QByteArray folded;
    int octets = 0;
    for (qsizetype i = 0; i < utf8.size();) {
        // A character's octets stay together: a lead byte and its continuations.
        qsizetype length = 1;
        while (i + length < utf8.size() && (uchar(utf8[i + length]) & 0xC0) == 0x80)
            ++length;
        if (octets + length > 75) {
            folded.append("\r\n ");
            octets = 1;
        }
        folded.append(utf8.constData() + i, length);
        octets += int(length);
        i += length;
    }
    folded.append("\r\n");
    return folded;
}

QByteArray write(const QList<CalendarInterview>& interviews, const QDateTime& stamp)
{
    QByteArray file;
    auto line = [&file](const QString& text) { file.append(foldedLine(text)); };
    line(QStringLiteral("BEGIN:VCALENDAR"));
    line(QStringLiteral("VERSION:2.0"));
    line(QStringLiteral("PRODID:-//Velmo//Tarsin 3.0//ZH"));
    line(QStringLiteral("CALSCALE:GREGORIAN"));
    line(QStringLiteral("X-WR-CALNAME:") + escapedText(QStringLiteral("面试安排")));
    // China keeps one offset all year, without daylight saving.
    line(QStringLiteral("BEGIN:VTIMEZONE"));
    line(QStringLiteral("TZID:") + zone);
    line(QStringLiteral("BEGIN:STANDARD"));
    line(QStringLiteral("DTSTART:19700101T000000"));
    line(QStringLiteral("TZOFFSETFROM:+0800"));
    line(QStringLiteral("TZOFFSETTO:+0800"));
    line(QStringLiteral("TZNAME:CST"));
    line(QStringLiteral("END:STANDARD"));
    line(QStringLiteral("END:VTIMEZONE"));

    for (const CalendarInterview& interview : interviews) {
        // A "T" between date and time reads as a space, as the day sheet reads it.
        QString stored = interview.addtime;
        if (stored.size() > 10 && stored[10] == u'T')
            stored[10] = u' ';
        const QDateTime moment = RecordText::readDate(stored);
        if (moment.date() == RecordText::invalidDate())
            continue;  // no day to put it on
        // A stored midnight is a date written with a zero time, not an interview at night.
        const bool timed = DayInterviews::minuteOfDay(interview.addtime) > 0;
        line(QStringLiteral("BEGIN:VEVENT"));
        line(QStringLiteral("UID:") + uidOf(interview.id));
        line(QStringLiteral("DTSTAMP:") + utcStamp(stamp));
        line(QStringLiteral("SEQUENCE:%1").arg(interview.sequence));
        if (timed) {
            const QDateTime start(moment.date(), QTime(moment.time().hour(), moment.time().minute()));
            const QDateTime end = start.addSecs(eventMinutes * 60);
            const QString format = QStringLiteral("yyyyMMdd'T'HHmmss");
            line(QStringLiteral("DTSTART;TZID=%1:%2").arg(zone, start.toString(format)));
            line(QStringLiteral("DTEND;TZID=%1:%2").arg(zone, end.toString(format)));
        } else {
            line(QStringLiteral("DTSTART;VALUE=DATE:") + dayText(moment.date()));
            line(QStringLiteral("DTEND;VALUE=DATE:") + dayText(moment.date().addDays(1)));
            line(QStringLiteral("TRANSP:TRANSPARENT"));
        }
        line(QStringLiteral("SUMMARY:") + escapedText(summaryOf(interview)));
        const QString description = QStringLiteral("应聘者：%1\n主体：%2\n邀约者：%3\n面试人：%4\n联系电话：%5")
                                        .arg(interview.applicant, interview.entity, interview.inviter,
                                             interview.interviewer, interview.telephone);
        line(QStringLiteral("DESCRIPTION:") + escapedText(description));
        line(QStringLiteral("BEGIN:VALARM"));
        line(QStringLiteral("ACTION:DISPLAY"));
        line(QStringLiteral("DESCRIPTION:") + escapedText(summaryOf(interview)));
        // Before a timed interview; at 9:00 of an all-day one's morning.
        line(timed ? QStringLiteral("TRIGGER:-PT%1M").arg(reminderMinutes) : QStringLiteral("TRIGGER:PT9H"));
        line(QStringLiteral("END:VALARM"));
        line(QStringLiteral("END:VEVENT"));
    }
    line(QStringLiteral("END:VCALENDAR"));
    return file;
}

}  // namespace CalendarFile
