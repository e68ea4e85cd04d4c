#include "browser/RecordReader.h"

#include <QElapsedTimer>

#include "store/RecordText.h"
#include "store/SqliteDB.h"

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

    QList<RecordRow> batch;
    batch.reserve(batchRows);
    QElapsedTimer sinceFlush;
    sinceFlush.start();
    auto flush = [&] {
        if (batch.isEmpty())
            return;
        batchSink(std::move(batch));
        batch = QList<RecordRow>();
        batch.reserve(batchRows);
        sinceFlush.restart();
    };

    rows.moveNext();
    while (!rows.atEnd()) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            summary.cancelled = true;
            break;
        }
        RecordRow row;
        row.id = rows.integerAt(id);
        row.date = RecordText::readDay(rows.textAt(addtime));
        row.zt = rows.textAt(zt);
        row.yys = rows.textAt(yys);
        row.yps = rows.textAt(yps);
        row.tel = rows.textAt(tel);
        row.msr = rows.textAt(msr);
        row.yndg = rows.textAt(yndg);
        row.bs = rows.textAt(bs);
        row.yngs = rows.textAt(yngs);

        ++summary.total;
        if (RecordText::isYes(row.yndg))
            ++summary.arrived;
        if (RecordText::isYes(row.yngs))
            ++summary.tracked;
        if (rowSink)
            rowSink(row);
        batch.append(std::move(row));
        if (batch.size() >= batchRows || sinceFlush.elapsed() >= batchMilliseconds)
            flush();
        rows.moveNext();
    }
    flush();
    rows.close();
    return summary;
}
