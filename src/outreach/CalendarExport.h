#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "outreach/CalendarFile.h"

class RecordStore;

// Which interviews "导出日历…" writes: those of a day or a range of days, all or
// one interviewer's.
namespace CalendarExport {

struct Choice {
    QDate from;
    QDate to;               // the same as from for one day
    QString interviewer;    // empty: everyone's
};

struct Read {
    QList<CalendarInterview> interviews;  // by day, then by time
    bool ok = false;
};

constexpr int longestRangeDays = 366 * 2;

// On a worker: one indexed read a day, as the day sheet reads its day.
Read read(RecordStore& db, const Choice& choice);

}  // namespace CalendarExport
