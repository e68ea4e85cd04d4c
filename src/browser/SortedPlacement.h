#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <vector>

class RecordStore;

// Where a few records go in a sorted list, without reading the list: each
// record is compared with rows already listed, a page of them at a time, and
// the engine ranks them by the view's own order (ListStatement::ranking), so
// the place is exactly where the view's statement would list the record, ties
// and collation included. A million listed rows take four statements per
// record, each answering one row. Runs on any thread.
namespace SortedPlacement {

// More records at once than this are cheaper to list again (and are ranked
// among themselves in one statement of at most a page of ids).
inline constexpr int recordLimit = 64;

// The listed ids in list order with some rows left out: the rows of the
// records being placed, whose places in the list are what is sought.
class Others {
public:
    // skippedRows: rows of ids, each once.
    Others(const QList<qint64>& ids, std::vector<int> skippedRows);
    int size() const { return int(m_ids.size()) - int(m_skipped.size()); }
    qint64 at(int index) const;

private:
    QList<qint64> m_ids;
    std::vector<int> m_skipped;  // ascending
};

struct Result {
    bool ok = false;
    // Each record with the number of others listed before it, by that number
    // and, among records of one place, in the view's order.
    QList<QPair<qint64, int>> places;
    // The listed records the places were found against.
    QSet<qint64> compared;
};

// records: ids of records the view lists now. Not ok when a statement failed
// or a record is no longer stored.
Result place(RecordStore& db, const QString& ranking, const Others& others, const QList<qint64>& records);

}  // namespace SortedPlacement
