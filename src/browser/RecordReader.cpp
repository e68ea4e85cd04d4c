#include "browser/RecordReader.h"

#include <QElapsedTimer>
#include <algorithm>

#include "store/RecordStore.h"

namespace {

// "是" as the engine holds it.
constexpr QByteArrayView yesUtf8("\xe6\x98\xaf");

}  // namespace

RecordReader::Summary RecordReader::read(RecordStore& db, const ListStatement& statement, const BatchSink& batchSink,
                                         const RowSink& rowSink, const std::atomic_bool* cancel)
{
    Summary summary;
    const bool fullRows = bool(rowSink);
    StoreRows rows = db.walk(fullRows ? statement.sql : ListStatements::listedSql(statement), statement.params);
    // The list needs no count up front, so it spares the counting pass of rewind().
    if (!rows.start())
        return summary;

    const int id = rows.columnIndex(u"id");
    auto index = [&rows](RecordTable::Field field) {
        return rows.columnIndex(QString(RecordTable::columnName(field)));
    };
    const int yndg = index(RecordTable::Yndg);
    const int yngs = index(RecordTable::Yngs);
    const int addtime = fullRows ? index(RecordTable::Addtime) : -1;
    const int zt = fullRows ? index(RecordTable::Zt) : -1;
    const int yys = fullRows ? index(RecordTable::Yys) : -1;
    const int yps = fullRows ? index(RecordTable::Yps) : -1;
    const int tel = fullRows ? index(RecordTable::Tel) : -1;
    const int msr = fullRows ? index(RecordTable::Msr) : -1;
    const int bs = fullRows ? index(RecordTable::Bs) : -1;

    QList<qint64> batch;
    batch.reserve(firstBatchRows);
    bool firstSent = false;
    QElapsedTimer sinceFlush;
    sinceFlush.start();
    auto flush = [&] {
        if (batch.isEmpty())
            return;
        const qsizetype sent = batch.size();
        batchSink(std::move(batch));
        batch = QList<qint64>();
        batch.reserve(sent * 2);
        firstSent = true;
        sinceFlush.restart();
    };

    StoredRecord record;
    rows.moveNext();
    while (!rows.atEnd()) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            summary.cancelled = true;
            break;
        }
        const qint64 rowId = rows.integerAt(id);
        const QByteArrayView arrivedText = rows.utf8At(yndg);
        const QByteArrayView trackedText = rows.utf8At(yngs);
        ++summary.total;
        if (arrivedText == yesUtf8) {
            ++summary.arrived;
            summary.arrivedIds->push_back(rowId);
        }
        if (trackedText == yesUtf8) {
            ++summary.tracked;
            summary.trackedIds->push_back(rowId);
        }
        if (fullRows) {
            record.id = rowId;
            record.addtime = rows.utf8At(addtime);
            record.fields = {rows.utf8At(zt),  rows.utf8At(yys), rows.utf8At(yps), rows.utf8At(tel),
                             rows.utf8At(msr), arrivedText,      rows.utf8At(bs),  trackedText};
            rowSink(record);
        }
        batch.append(rowId);
        // The clock is asked every 1,024 rows only: a million clock reads cost more than the ids.
        if (firstSent ? (summary.total & 1023) == 0 && sinceFlush.elapsed() >= batchMilliseconds
                      : batch.size() >= firstBatchRows || sinceFlush.elapsed() >= batchMilliseconds)
            flush();
        rows.moveNext();
    }
    if (rows.failed()) {
        // Rows that stop at a damaged page are not the list: say so as for a statement that cannot run.
        summary = Summary();
        return summary;
    }
    summary.opened = true;
    // Sorted here, on the worker, for the window's look-ups by id.
    std::sort(summary.arrivedIds->begin(), summary.arrivedIds->end());
    std::sort(summary.trackedIds->begin(), summary.trackedIds->end());
    flush();
    rows.close();
    return summary;
}
