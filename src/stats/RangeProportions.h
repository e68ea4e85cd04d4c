#pragma once

#include <atomic>

#include <QDate>
#include <QString>

class ChartItemList;
class SliceColours;
class RecordStore;
class SqlDialect;

// How many records of a date range have a yes/no flag set and how many have not.
// Counting only reads, so it may run on a worker thread.
class RangeProportions {
public:
    struct Measure {
        QString column;   // the flag read from each record
        QString yesName;  // the item of the records whose flag is "是"
        QString noName;   // the item of every other record
    };
    struct Counts {
        bool opened = false;
        bool stopped = false;
        int yes = 0;
        int no = 0;
    };

    // "是否到岗占比" reads yndg; any other text reads yngs.
    static Measure measure(const QString& measureText);

    static QString statement(const SqlDialect& dialect);
    // The records dated from start through end (a time of day after the date
    // included): addtime at least start's text, less than the text of the day after end.
    static Counts count(RecordStore& db, const QDate& start, const QDate& end, const QString& measureText,
                        const std::atomic_bool* stop = nullptr);

    // Two items, yes first; the items stay as they were when the record set was not read.
    static void apply(ChartItemList& items, const Counts& counts, const Measure& measure, SliceColours& colours);
};
