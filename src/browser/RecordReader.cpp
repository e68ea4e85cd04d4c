#include "browser/RecordReader.h"

#include <QElapsedTimer>
#include <QStringDecoder>
#include <QVarLengthArray>

#include "store/RecordText.h"
#include "store/SqliteDB.h"

namespace {

// The date reading of an addtime text straight from its UTF-8 bytes: a date text
// is short, so it is decoded on the stack instead of into a new string per row.
QDate readDay(QByteArrayView utf8)
{
    QVarLengthArray<QChar, 64> buffer(utf8.size());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QChar* end = decoder.appendToBuffer(buffer.data(), utf8);
    return RecordText::readDay(QStringView(buffer.data(), end - buffer.data()));
}

}  // namespace

RecordReader::Summary RecordReader::read(SqliteDB& db, const ListStatement& statement, const BatchSink& batchSink,
                                         const RowSink& rowSink, const std::atomic_bool* cancel)
{
    Summary summary;
    SqliteDataset rows = db.query(statement.sql, statement.params);
    // The list needs no count up front, so it spares the counting pass of rewind().
    if (!rows.start())
        return summary;
    summary.opened = true;

    const int id = rows.columnIndex(u"id");
    const int addtime = rows.columnIndex(u"addtime");
    const int zt = rows.columnIndex(u"zt");
    const int yys = rows.columnIndex(u"yys");
    const int yps = rows.columnIndex(u"yps");
    const int tel = rows.columnIndex(u"tel");
    const int msr = rows.columnIndex(u"msr");
    const int yndg = rows.columnIndex(u"yndg");
    const int bs = rows.columnIndex(u"bs");
    const int yngs = rows.columnIndex(u"yngs");

    QList<ListedRecord> batch;
    batch.reserve(batchRows);
    QElapsedTimer sinceFlush;
    sinceFlush.start();
    auto flush = [&] {
        if (batch.isEmpty())
            return;
        batchSink(std::move(batch));
        batch = QList<ListedRecord>();
        batch.reserve(batchRows);
        sinceFlush.restart();
    };

    const int fieldColumns[ListedRecord::FieldCount] = {zt, yys, yps, tel, msr, yndg, bs, yngs};
    ListedRecord::Utf8Fields fields;
    rows.moveNext();
    while (!rows.atEnd()) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            summary.cancelled = true;
            break;
        }
        for (int f = 0; f < ListedRecord::FieldCount; ++f)
            fields[size_t(f)] = rows.utf8At(fieldColumns[f]);
        ListedRecord record(rows.integerAt(id), readDay(rows.utf8At(addtime)), fields);

        ++summary.total;
        if (RecordText::isYes(record.field(ListedRecord::Yndg)))
            ++summary.arrived;
        if (RecordText::isYes(record.field(ListedRecord::Yngs)))
            ++summary.tracked;
        if (rowSink)
            rowSink(record.toRow());
        batch.append(std::move(record));
        if (batch.size() >= batchRows || sinceFlush.elapsed() >= batchMilliseconds)
            flush();
        rows.moveNext();
    }
    flush();
    rows.close();
    return summary;
}
