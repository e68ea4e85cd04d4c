#include "records/RecordHistory.h"

#include <algorithm>

#include "records/RecordColumns.h"
#include "store/RecordStore.h"

namespace {

// The field's position in the table, or -1 for a name that is no field (the
// server's row also names id).
int fieldIndex(QStringView name)
{
    for (int f = 0; f < RecordTable::FieldCount; ++f) {
        if (name == QLatin1StringView(RecordTable::column(RecordTable::Field(f))))
            return f;
    }
    return -1;
}

}  // namespace

QString RecordHistory::statement(const SqlDialect& dialect, bool legacy)
{
    const SqlDialect::HistoryFields fields = dialect.historyFields(legacy);
    return QStringLiteral("select h.id, ") + dialect.historyTime(QLatin1StringView("h.at")) +
           QStringLiteral(", h.who, h.how, %1, %2, %3 from ").arg(fields.field, fields.old, fields.now) +
           QLatin1StringView(changesTable) + QStringLiteral(" h") + fields.join +
           QStringLiteral(" where h.record = ? order by h.id desc");
}

namespace RecordHistory {

Read read(RecordStore& db, qint64 id)
{
    Read result;
    const SqlDialect& dialect = db.dialect();
    StoreRows rows = db.query(statement(dialect), {id});
    if (!rows.start()) {
        // Nothing recorded yet: the tables come with the first change.
        StoreRows exists = db.query(dialect.tableExists(), {QString::fromLatin1(changesTable)});
        if (!exists.start() || exists.failed())
            return result;
        if (!exists.moveNext()) {
            result.ok = true;
            return result;
        }
        // A file whose history an older program kept, not changed since.
        rows = db.query(statement(dialect, true), {id});
        if (!rows.start())
            return result;
    }
    for (rows.moveNext(); !rows.atEnd(); rows.moveNext()) {
        const int field = fieldIndex(rows.textAt(4));
        if (field < 0)
            continue;
        Line line;
        line.change = rows.integerAt(0);
        line.at = rows.textAt(1);
        line.who = rows.textAt(2);
        line.how = rows.textAt(3);
        line.field = RecordTable::Field(field);
        line.old = rows.textAt(5);
        line.now = rows.textAt(6);
        result.lines.append(line);
    }
    if (rows.failed())
        return result;
    // The statement gives the changes newest first; within one, table order.
    std::stable_sort(result.lines.begin(), result.lines.end(), [](const Line& a, const Line& b) {
        return a.change != b.change ? a.change > b.change : a.field < b.field;
    });
    result.ok = true;
    return result;
}

Record versionAfter(const Record& current, const QList<Line>& lines, qint64 change)
{
    Record version = current;
    for (const Line& line : lines) {
        if (line.change > change)
            version[line.field] = line.old;
    }
    return version;
}

QString fieldTitle(RecordTable::Field field)
{
    return RecordColumns::title(RecordColumns::columnOf(field));
}

}  // namespace RecordHistory
