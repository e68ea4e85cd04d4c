#pragma once

#include <QHash>
#include <QList>
#include <functional>

#include "browser/ListedRecord.h"
#include "browser/RecordColumns.h"
#include "browser/StoredRecord.h"

class RecordStore;

// Reads listed records by id, a page at a time: the list shows only the rows in
// view, so it reads their texts when they come into view instead of with the
// refresh. Plain statements with bound ids, so any engine behind the database
// object can run them. A record no longer stored is simply not in the result.
namespace RecordPages {

inline constexpr int pageRows = 128;

// The cells of the records ids names (at most pageRows), each text cut to a
// little more than a cell shows. False when the statement could not run.
bool readCells(RecordStore& db, const qint64* ids, int count, QHash<qint64, ListedRecord>& records);

// The whole records, for the editor.
bool readFull(RecordStore& db, const qint64* ids, int count, QHash<qint64, RecordRow>& records);

// The whole records as the engine holds them, handed to each in the order of
// ids (a record no longer stored is skipped), for the export of selected rows.
bool readStored(RecordStore& db, const qint64* ids, int count, const std::function<void(const StoredRecord&)>& each);

}  // namespace RecordPages
