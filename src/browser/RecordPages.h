#pragma once

#include <QHash>

#include "browser/ListedRecord.h"
#include "records/RecordsById.h"

class RecordStore;

// Reads listed records by id, a page at a time: the list shows only the rows in
// view, so it reads their texts when they come into view instead of with the
// refresh. A record no longer stored is simply not in the result.
namespace RecordPages {

inline constexpr int pageRows = RecordsById::pageRows;

// The cells of the records ids names (at most pageRows), each text cut to a
// little more than a cell shows. False when the statement could not run.
bool readCells(RecordStore& db, const qint64* ids, int count, QHash<qint64, ListedRecord>& records);

}  // namespace RecordPages
