#pragma once

#include <QList>
#include <QString>

#include "records/Record.h"

class RecordStore;
class SqlDialect;

// One record's history as the store keeps it beside the records (on the file
// from the first recorded change on, on the team's server by its trigger):
// every change with when, who and by which command, and each field it set,
// changed or took away with its old and new value.
namespace RecordHistory {

// One row a change, its fields in it (SqlDialect::historyFields).
inline constexpr char changesTable[] = "tarsin_history";

// One field of one change.
struct Line {
    qint64 change = 0;  // grows with every change: newer changes have larger ones
    QString at;         // "yyyy-MM-dd HH:mm:ss"
    QString who;
    QString how;  // the command: 保存, 导入, 恢复 ... or 其他
    RecordTable::Field field = RecordTable::Addtime;
    QString old;  // empty for none
    QString now;
};

struct Read {
    bool ok = false;
    // Newest change first; a change's fields in table order.
    QList<Line> lines;
};

// The history of record id, read with one bound statement that walks the
// index on (record, id). A file that has recorded nothing yet reads as an
// empty history; a statement that fails (the server out of reach) as not ok.
Read read(RecordStore& db, qint64 id);

// The statement read() runs, bound with the record's id; legacy reads the
// fields where older programs kept them.
QString statement(const SqlDialect& dialect, bool legacy = false);

// The record as it stood right after change: current with every newer change
// of lines taken back field by field. The id stays current's.
Record versionAfter(const Record& current, const QList<Line>& lines, qint64 change);

// The field's title as the list shows it (日期, 主体 ... 录用跟踪).
QString fieldTitle(RecordTable::Field field);

}  // namespace RecordHistory
