#pragma once

#include <array>
#include <atomic>

#include <QDate>
#include <QString>
#include <QStringView>

class ChartItemList;
class SliceColours;
class RecordStore;

// How the records of one year that meet a measure spread over the twelve months.
// The counting only reads the database, so it may run on a worker thread; the
// chart items are set afterwards on the thread that owns the chart.
class MonthProportions {
public:
    struct Counts {
        bool opened = false;   // false: the record set could not be read
        bool stopped = false;  // the caller asked to stop; the counts are partial
        std::array<int, 12> months{};
    };

    // The fixed fragment a measure adds to the statement; empty for all records
    // and for any text that names no measure.
    static QString measureCondition(const QString& measureText);
    static QString statement(const QString& measureText);

    // Counts every row of the measure's statement by the month of its addtime,
    // in one pass, for the given year (already checked with YearText::isAccepted).
    // The counts are those of twelve passes, one per month, over the same rows.
    static Counts count(RecordStore& db, double year, const QString& measureText, const std::atomic_bool* stop = nullptr);

    // "1月份" .. "12月份".
    static QString monthName(int month);

    // Twelve items, one per month in order, each with a fresh slice colour.
    // Leaves the items alone (but twelve of them) when the record set was not read.
    static void apply(ChartItemList& items, const Counts& counts, SliceColours& colours);
};
