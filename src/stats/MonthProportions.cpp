#include "stats/MonthProportions.h"

#include <cmath>

#include "common/RecordText.h"
#include "records/RecordTable.h"
#include "stats/ChartItemList.h"
#include "stats/SliceColours.h"
#include "stats/YearText.h"
#include "store/RecordStore.h"

QString MonthProportions::measureCondition(const QString& measureText)
{
    if (measureText == QStringLiteral("到岗人数占比"))
        return QStringLiteral(" and ") + RecordTable::isYes(RecordTable::Yndg);
    if (measureText == QStringLiteral("未到岗人数占比"))
        return QStringLiteral(" and ") + RecordTable::isNotYes(RecordTable::Yndg);
    if (measureText == QStringLiteral("录用跟踪占比"))
        return QStringLiteral(" and ") + RecordTable::isYes(RecordTable::Yngs);
    if (measureText == QStringLiteral("未录用跟踪占比"))
        return QStringLiteral(" and ") + RecordTable::isNotYes(RecordTable::Yngs);
    return {};
}

QString MonthProportions::statement(const QString& measureText)
{
    const QLatin1StringView dateColumn = RecordTable::columnName(RecordTable::Addtime);
    return QStringLiteral("select * from ") + RecordTable::table() + QStringLiteral(" where id>0") +
           measureCondition(measureText) + QStringLiteral(" order by ") + dateColumn + QStringLiteral(" asc");
}

MonthProportions::Counts MonthProportions::count(RecordStore& db, double year, const QString& measureText,
                                                 const std::atomic_bool* stop)
{
    Counts counts;
    StoreRows rows = db.query(statement(measureText));
    // No rewind: its counting pass would run the whole statement, sort included,
    // a second time for a row count nobody reads. A statement that could not be
    // prepared shows as a record set without columns.
    const int addtime = rows.columnIndex(QString(RecordTable::columnName(RecordTable::Addtime)));
    if (addtime < 0)
        return counts;
    counts.opened = true;

    // Only one whole year can lie within the margin of the number.
    const int wholeYear = static_cast<int>(std::lround(year));
    const bool anyYear = YearText::matches(year, wholeYear);

    rows.moveNext();
    for (int row = 0; !rows.atEnd(); ++row) {
        if (stop && (row & 1023) == 0 && stop->load(std::memory_order_relaxed)) {
            counts.stopped = true;
            break;
        }
        if (anyYear) {
            const QDate date = RecordText::readDay(rows.textAt(addtime));
            if (date.year() == wholeYear)
                ++counts.months[date.month() - 1];
        }
        rows.moveNext();
    }
    // A damaged page ends the walk like the last row would; counts of part of the
    // rows must not pass for the chart, so this reads as a record set not opened.
    const bool failed = rows.failed();
    rows.close();
    if (failed)
        return Counts{};
    return counts;
}

QString MonthProportions::monthName(int month)
{
    return QString::number(month) + QStringLiteral("月份");
}

void MonthProportions::apply(ChartItemList& items, const Counts& counts, SliceColours& colours)
{
    items.setCount(12);
    if (!counts.opened)
        return;
    for (int m = 1; m <= 12; ++m) {
        ChartItem item;
        item.colour = colours.draw(m + 100, static_cast<qint64>(m) * 999999);
        item.name = monthName(m);
        item.value = counts.months[m - 1];
        items.setItem(m - 1, item);
    }
}
