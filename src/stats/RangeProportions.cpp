#include "stats/RangeProportions.h"

#include "common/RecordText.h"
#include "records/RecordTable.h"
#include "stats/ChartItemList.h"
#include "stats/SliceColours.h"
#include "store/RecordStatements.h"
#include "store/RecordStore.h"

RangeProportions::Measure RangeProportions::measure(const QString& measureText)
{
    if (measureText == QStringLiteral("是否到岗占比"))
        return {RecordTable::columnName(RecordTable::Yndg), QStringLiteral("已到岗"), QStringLiteral("未到岗")};
    return {RecordTable::columnName(RecordTable::Yngs), QStringLiteral("已跟踪"), QStringLiteral("未跟踪")};
}

QString RangeProportions::statement(const SqlDialect& dialect)
{
    return QStringLiteral("select * from ") + RecordTable::table() + QStringLiteral(" where ") +
           RecordStatements::dateRangeCondition(dialect);
}

RangeProportions::Counts RangeProportions::count(RecordStore& db, const QDate& start, const QDate& end,
                                                 const QString& measureText, const std::atomic_bool* stop)
{
    Counts counts;
    StoreRows rows = db.query(statement(db.dialect()), RecordStatements::dateRangeParams(start, end));
    // start() rather than rewind(): the row count of a counting pass is never read.
    if (!rows.start())
        return counts;
    counts.opened = true;

    const int flag = rows.columnIndex(measure(measureText).column);
    rows.moveNext();
    for (int row = 0; !rows.atEnd(); ++row) {
        // Polled at rows 0, 1024, 2048 and so on, so a stop raised before the walk counts nothing.
        if (stop && (row & 1023) == 0 && stop->load(std::memory_order_relaxed)) {
            counts.stopped = true;
            break;
        }
        // Whatever is not a yes counts as no, so after a full walk the two add up to the number of
        // rows.
        if (RecordText::isYes(rows.textAt(flag)))
            ++counts.yes;
        else
            ++counts.no;
        rows.moveNext();
    }
    // A walk cut short by an engine error counts as a record set not opened,
    // never as the counts of the rows before the damage.
    const bool failed = rows.failed();
    rows.close();
    if (failed)
        return Counts{};
    return counts;
}

void RangeProportions::apply(ChartItemList& items, const Counts& counts, const Measure& measure, SliceColours& colours)
{
    if (!counts.opened)
        return;
    items.setCount(2);
    ChartItem yes;
    yes.name = measure.yesName;
    // The count shifts the range of the draw: 7 records give a number from 107 to 32874.
    yes.colour = colours.draw(counts.yes + 100, 999999);
    yes.value = counts.yes;
    items.setItem(0, yes);

    ChartItem no;
    no.name = measure.noName;
    no.colour = colours.draw(counts.no + 500, 888888);
    no.value = counts.no;
    items.setItem(1, no);
}
