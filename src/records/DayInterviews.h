#pragma once

#include <QDate>
#include <QList>
#include <QMetaType>
#include <QString>

#include "records/Record.h"

class RecordStore;

// One interview of a day as its sheet lists it: the whole record, its date text
// keeping a time of day written after the date.
using DayInterview = Record;

// The records of one day, as the date range of the statistics and the tray's
// count take them: the date text at least the day's storage date text and less
// than the next day's, so a time of day after the date counts. One range of the
// date index, however many records the file holds.
namespace DayInterviews {

struct Day {
    QDate day;
    QList<DayInterview> interviews;  // by time of day, then as stored
    bool ok = false;                 // false when the read could not run or broke off
};

Day read(RecordStore& db, const QDate& day);

// Minutes after midnight of the time the date text names on its day; -1 for a
// text without a time (or one that names none), which comes first.
int minuteOfDay(const QString& addtime);

// Orders interviews by time of day; those of one time keep their order.
void sortByTime(QList<DayInterview>& interviews);

}  // namespace DayInterviews

Q_DECLARE_METATYPE(DayInterviews::Day)
