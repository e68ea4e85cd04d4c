#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "editing/RecordSave.h"
#include "records/DayInterviews.h"

class RecordStore;

// The day's interview sheet apart from its window: the interviews of the chosen
// day in time order, its heading, and marking an applicant as arrived. Marking
// goes through the editor's save (RecordSave), so it takes the same locks, gives
// the same outcomes and messages, and the store tells the same listeners.
class DaySheet {
public:
    explicit DaySheet(RecordStore& db) : m_db(db) {}

    // Reads the day on the calling thread; the window reads on a worker and hands
    // the result to take().
    void read(const QDate& day) { take(DayInterviews::read(m_db, day)); }
    void take(const DayInterviews::Day& day);

    const QDate& day() const { return m_day.day; }
    const QList<DayInterview>& interviews() const { return m_day.interviews; }
    bool readOk() const { return m_day.ok; }
    // Position of the interview of record id, -1 when not listed.
    qsizetype rowOf(qint64 id) const;

    // "2024年3月5日 周二 面试名单" and "共N人".
    static QString title(const QDate& day);
    static QString countText(int count);

    // Sets 是否到岗 of the listed record id to "是" and keeps every other column
    // as stored now (a time after the date included). The sheet follows a save;
    // a record deleted meanwhile leaves the sheet.
    RecordSave::Outcome markArrived(qint64 id);
    // The two halves of it: the statements, which touch no sheet and may run on
    // a worker, and what the sheet makes of their outcome.
    static RecordSave::Outcome saveArrival(RecordStore& db, qint64 id);
    void noteOutcome(qint64 id, RecordSave::Outcome outcome);

private:
    RecordStore& m_db;
    DayInterviews::Day m_day;
};
