#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

// The text forms in which records hold and show their values. Every place that
// writes a date or shows a weekday goes through these, so dates stay comparable
// across the editor, the list, the CSV files and the statistics.
namespace RecordText {

// YYYY-MM-DD: the year in plain digits, month and day two digits (2024-03-05).
QString storageDateText(const QDate& date);

// The date a text names: Y-M-D with "-", "/", "." or ":" (each part may also be
// followed by nothing, or by 年/月/日), optionally followed by a time of day.
// A text that names no valid date reads as 1 January of the year 100.
QDateTime readDate(QStringView text);
// The day alone of readDate(text).
QDate readDay(QStringView text);
// readDay() of a text as the database holds it (UTF-8), without a string in
// between for the storage form and other plain ASCII texts.
QDate readDayUtf8(QByteArrayView text);
QDate invalidDate();  // 100-01-01

// "周日" .. "周六".
QString weekdayName(const QDate& date);

// ' -> ’, " removed, , -> ，, = -> 〓 (the remark the editor saves).
QString sanitizeRemark(QString text);

// Only "是" is yes; anything else, no value included, is no.
bool isYes(QStringView text);
QString yesNoText(bool yes);

// Trims ASCII spaces and full-width spaces (U+3000) at both ends, nothing else.
QString trimSpaces(QStringView text);

}  // namespace RecordText
