#pragma once

#include <QHash>
#include <QString>
#include <QVariantList>
#include <functional>

#include "records/Record.h"
#include "records/StoredRecord.h"

class RecordStore;

// Reads records by id, a page at a time, with plain statements and bound ids,
// so any engine behind the database object can run them. A record no longer
// stored is simply not in the result.
namespace RecordsById {

inline constexpr int pageRows = 128;

// "select <columns> from main_qvzt_com where id in (?,?,...)" with a
// placeholder per row of a page.
QString pageStatement(const QString& columns);
// The ids of a page, a shorter one padded with NULL, which matches no record.
QVariantList boundIds(const qint64* ids, int count);

// The whole records ids names (at most pageRows), for the editor; the stored
// texts unchanged.
bool readFull(RecordStore& db, const qint64* ids, int count, QHash<qint64, Record>& records);

// The whole records as the engine holds them, handed to each in the order of
// ids (a record no longer stored is skipped), for the export of selected rows.
bool readStored(RecordStore& db, const qint64* ids, int count, const std::function<void(const StoredRecord&)>& each);

}  // namespace RecordsById
