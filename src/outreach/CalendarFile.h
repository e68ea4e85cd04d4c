#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// One interview as a calendar shows it: the record's stored texts.
struct CalendarInterview {
    qint64 id = 0;
    QString addtime;  // as stored; a time of day after the date makes a timed event
    QString entity, inviter, applicant, telephone, interviewer;
    int sequence = 0;  // raised each time the record's date moved since an export
};

// An iCalendar file (RFC 5545) of interviews, one event a record: its UID
// stays the same for the same record, so importing a later export updates the
// calendar's entry instead of adding a second one. A date with a time of day is
// an event at that time in China's time zone, 30 minutes long, with a reminder
// 30 minutes before; a date alone is an all-day event with a reminder at 9:00
// that morning.
namespace CalendarFile {

constexpr int eventMinutes = 30;
constexpr int reminderMinutes = 30;

QString uidOf(qint64 id);
// "面试：应聘者（主体）".
QString summaryOf(const CalendarInterview& interview);
// The whole file, CR LF lines folded at 75 octets. stamp is when it was made.
QByteArray write(const QList<CalendarInterview>& interviews, const QDateTime& stamp);

// TEXT values: backslash, semicolon, comma and line breaks escaped.
QString escapedText(const QString& text);
// One content line folded at 75 octets without cutting a character.
QByteArray foldedLine(const QString& line);

}  // namespace CalendarFile
