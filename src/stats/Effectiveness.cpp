#include "stats/Effectiveness.h"

#include <algorithm>

#include "common/GbkCodec.h"
#include "common/RecordText.h"
#include "exchange/CsvExporter.h"
#include "records/RecordTable.h"
#include "store/RecordStatements.h"
#include "store/RecordStore.h"

namespace {

// Fixed column names by grouping: no user text ever reaches the statement.
QString groupColumn(Effectiveness::Grouping grouping)
{
    switch (grouping) {
        case Effectiveness::Grouping::Interviewer:
            return RecordTable::columnName(RecordTable::Msr);
        case Effectiveness::Grouping::Entity:
            return RecordTable::columnName(RecordTable::Zt);
        default:
            return RecordTable::columnName(RecordTable::Yys);
    }
}

}  // namespace

QStringList Effectiveness::groupingNames()
{
    return {QStringLiteral("邀约者"), QStringLiteral("面试人"), QStringLiteral("主体")};
}

QString Effectiveness::columnTitle(Column column, Grouping grouping)
{
    switch (column) {
        case Name:
            // The list in groupingNames must keep the order of the Grouping enum, since the enum
            // value is the index. An index outside the list gives an empty title.
            return groupingNames().value(int(grouping));
        case Booked:
            return QStringLiteral("预约人数");
        case Arrived:
            return QStringLiteral("到岗人数");
        case ArrivedRate:
            return QStringLiteral("到岗率");
        case Tracked:
            return QStringLiteral("录用跟踪人数");
        case TrackedRate:
            return QStringLiteral("录用跟踪率");
        default:
            return {};
    }
}

QString Effectiveness::emptyName()
{
    return QStringLiteral("（未填）");
}

QString Effectiveness::statement(Grouping grouping, const SqlDialect& dialect)
{
    // The range as the range proportions take it; NULL and empty are one name.
    // Ordered outright: a server may group by hashing and give the names in any order.
    return QStringLiteral(
               "select coalesce(%1,'') as name, count(*) as booked, "
               "sum(case when %3 then 1 else 0 end) as arrived, "
               "sum(case when %4 then 1 else 0 end) as tracked "
               "from %5 where %2 group by coalesce(%1,'') order by coalesce(%1,'')")
        .arg(groupColumn(grouping), RecordStatements::dateRangeCondition(dialect),
             RecordTable::isYes(RecordTable::Yndg), RecordTable::isYes(RecordTable::Yngs), RecordTable::table());
}

Effectiveness::Table Effectiveness::count(RecordStore& db, const QDate& start, const QDate& end, Grouping grouping)
{
    Table table;
    // The second value is the day after end: for a range ending on 31 March the text of 1 April is
    // bound.
    StoreRows rows = db.query(statement(grouping, db.dialect()),
                                  {RecordText::storageDateText(start), RecordText::storageDateText(end.addDays(1))});
    // The table still has opened false here, which tells a failed query from a range without
    // records.
    if (!rows.start())
        return table;
    const int name = rows.columnIndex(u"name");
    const int booked = rows.columnIndex(u"booked");
    const int arrived = rows.columnIndex(u"arrived");
    const int tracked = rows.columnIndex(u"tracked");
    while (rows.moveNext()) {
        Row row{rows.textAt(name), int(rows.integerAt(booked)), int(rows.integerAt(arrived)),
                int(rows.integerAt(tracked))};
        // The total row holds summed counts, so its rates are weighted: 1 of 1 and 1 of 3 arrived
        // give 2 of 4, 50.0%, not the mean of 100% and 33.3%.
        table.total.booked += row.booked;
        table.total.arrived += row.arrived;
        table.total.tracked += row.tracked;
        table.rows.append(row);
    }
    // A walk cut short by a damaged page is no table.
    table.opened = !rows.failed();
    rows.close();
    // A fresh Table drops the rows and sums gathered before the failure, so no partial count gets
    // out.
    if (!table.opened)
        return Table();
    table.total.name = QStringLiteral("合计");
    return table;
}

double Effectiveness::rate(int part, int whole)
{
    // 100.0 comes first to make the whole expression floating point: 2 of 3 gives 66.67, while 2 /
    // 3 in integers would give 0.
    return whole > 0 ? 100.0 * part / whole : 0.0;
}

QString Effectiveness::rateText(int part, int whole)
{
    return QString::number(rate(part, whole), 'f', 1) + u'%';
}

QString Effectiveness::cellText(const Row& row, Column column)
{
    switch (column) {
        case Name:
            // The placeholder exists in the text only; row.name stays empty, and sort compares the
            // empty name.
            return row.name.isEmpty() ? emptyName() : row.name;
        case Booked:
            return QString::number(row.booked);
        case Arrived:
            return QString::number(row.arrived);
        case ArrivedRate:
            return rateText(row.arrived, row.booked);
        case Tracked:
            return QString::number(row.tracked);
        case TrackedRate:
            return rateText(row.tracked, row.booked);
        default:
            return {};
    }
}

void Effectiveness::sort(QList<Row>& rows, Column column, Qt::SortOrder order)
{
    auto value = [column](const Row& row) -> double {
        switch (column) {
            case Booked:
                return row.booked;
            case Arrived:
                return row.arrived;
            case ArrivedRate:
                return rate(row.arrived, row.booked);
            case Tracked:
                return row.tracked;
            case TrackedRate:
                return rate(row.tracked, row.booked);
            default:
                return 0;
        }
    };
    // Rows with equal values fall back to ascending names in both directions, so a descending sort
    // is not the exact reverse of an ascending one. The comparison must stay strict: equal rows
    // have to give false both ways.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        if (column != Name) {
            const double va = value(a);
            const double vb = value(b);
            if (va != vb)
                return order == Qt::AscendingOrder ? va < vb : va > vb;
            return a.name < b.name;
        }
        return order == Qt::AscendingOrder ? a.name < b.name : a.name > b.name;
    });
}

QByteArray Effectiveness::csvBytes(const Table& table, Grouping grouping)
{
    QString text;
    auto line = [&text](const QStringList& values) {
        QStringList fields;
        for (const QString& value : values)
            fields.append(CsvExporter::fieldText(value));
        // Each value has passed through CsvExporter::fieldText before the join, so the commas
        // added here are the separators.
        text += fields.join(u',') + QStringLiteral("\r\n");
    };
    QStringList titles;
    for (int column = 0; column < ColumnCount; ++column)
        titles.append(columnTitle(Column(column), grouping));
    line(titles);
    auto cells = [](const Row& row) {
        QStringList values;
        for (int column = 0; column < ColumnCount; ++column)
            values.append(cellText(row, Column(column)));
        return values;
    };
    for (const Row& row : table.rows)
        line(cells(row));
    // The total is kept apart from table.rows and written last, whatever order the rows were
    // sorted into.
    line(cells(table.total));
    return Gbk::encode(text);
}
