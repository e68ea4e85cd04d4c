/*
 * Fetches records by id with one select of a fixed shape. Each reader pairs a cached statement
 * text with the list from boundIds, walks the rows and reports whether the walk finished.
 * readCells and readFull fill the caller's hash as rows arrive, while readStored collects the page
 * first and then calls back. Values are read by column position, so the select lists, the field
 * enums and the indexes must change together.
 */
#include "browser/RecordPages.h"

#include "common/RecordText.h"
#include "store/RecordStore.h"

namespace {

// One statement text per kind, with a placeholder per row of a page: the ids of
// a shorter page are padded with NULL, which matches no record.
QString pageStatement(const QString& columns)
{
    QString sql = QStringLiteral("select ") + columns + QStringLiteral(" from main_qvzt_com where id in (");
    for (int i = 0; i < RecordPages::pageRows; ++i)
        sql += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    return sql + QStringLiteral(")");
}

const QString& cellStatement()
{
    // One character more than a cell shows, so a cut value still gets its ellipsis.
    static const QString sql = [] {
        // Both %1 take the column name, so zt becomes substr(zt,1,n) as zt and the result column
        // keeps its name.
        const QString cut = QStringLiteral("substr(%1,1,") + QString::number(RecordColumns::maxCellChars + 1) +
                            QStringLiteral(") as %1");
        QString columns = QStringLiteral("id, addtime");
        for (const char* column : {"zt", "yys", "yps", "tel", "msr", "yndg", "bs", "yngs"})
            columns += QStringLiteral(", ") + cut.arg(QLatin1String(column));
        return pageStatement(columns);
    }();
    return sql;
}

const QString& fullStatement()
{
    static const QString sql = pageStatement(QStringLiteral("id, addtime, zt, yys, yps, tel, msr, yndg, bs, yngs"));
    return sql;
}

// The list must match the placeholders one for one: with count 3 it holds three ids and 125 NULLs.
QVariantList boundIds(const qint64* ids, int count)
{
    QVariantList params;
    params.reserve(RecordPages::pageRows);
    for (int i = 0; i < RecordPages::pageRows; ++i)
        params.append(i < count ? QVariant(ids[i]) : QVariant());
    return params;
}

}  // namespace

bool RecordPages::readCells(RecordStore& db, const qint64* ids, int count, QHash<qint64, ListedRecord>& records)
{
    // Ids past pageRows are ignored, so a caller with more has to ask page by page.
    StoreRows rows = db.query(cellStatement(), boundIds(ids, qMin(count, pageRows)));
    if (!rows.start())
        return false;
    ListedRecord::Utf8Fields fields;
    for (rows.moveNext(); !rows.atEnd(); rows.moveNext()) {
        // Columns 0 and 1 are id and addtime, so field 0 is read from column 2.
        for (int f = 0; f < ListedRecord::FieldCount; ++f)
            fields[size_t(f)] = rows.utf8At(2 + f);
        const qint64 id = rows.integerAt(0);
        records.insert(id, ListedRecord(id, RecordText::readDay(rows.textAt(1)), fields));
    }
    // On false, records may already hold the rows read before the walk failed.
    return !rows.failed();
}

bool RecordPages::readFull(RecordStore& db, const qint64* ids, int count, QHash<qint64, RecordRow>& records)
{
    StoreRows rows = db.query(fullStatement(), boundIds(ids, qMin(count, pageRows)));
    if (!rows.start())
        return false;
    for (rows.moveNext(); !rows.atEnd(); rows.moveNext()) {
        RecordRow row;
        row.id = rows.integerAt(0);
        row.date = RecordText::readDay(rows.textAt(1));
        row.zt = rows.textAt(2);
        row.yys = rows.textAt(3);
        row.yps = rows.textAt(4);
        row.tel = rows.textAt(5);
        row.msr = rows.textAt(6);
        row.yndg = rows.textAt(7);
        row.bs = rows.textAt(8);
        row.yngs = rows.textAt(9);
        records.insert(row.id, row);
    }
    return !rows.failed();
}

bool RecordPages::readStored(RecordStore& db, const qint64* ids, int count,
                             const std::function<void(const StoredRecord&)>& each)
{
    count = qMin(count, pageRows);
    StoreRows rows = db.query(fullStatement(), boundIds(ids, count));
    if (!rows.start())
        return false;
    // The rows come in the engine's order: their bytes are kept until the page
    // is read, then handed on in the order asked for.
    struct Kept {
        QByteArray addtime;
        std::array<QByteArray, StoredRecord::FieldCount> fields;
    };
    QHash<qint64, Kept> page;
    page.reserve(count);
    for (rows.moveNext(); !rows.atEnd(); rows.moveNext()) {
        Kept& kept = page[rows.integerAt(0)];
        // The views end when the walk moves on, hence the deep copies.
        kept.addtime = rows.utf8At(1).toByteArray();
        for (int f = 0; f < StoredRecord::FieldCount; ++f)
            kept.fields[size_t(f)] = rows.utf8At(2 + f).toByteArray();
    }
    // Checked before the first hand-over, so a page that fails midway gives each nothing at all.
    if (rows.failed())
        return false;
    // Going by ids rather than by rows restores the caller's order; an id listed twice is handed
    // on twice.
    for (int i = 0; i < count; ++i) {
        const auto found = page.constFind(ids[i]);
        if (found == page.constEnd())
            continue;
        StoredRecord record;
        record.id = ids[i];
        // These views point into page, so each must copy whatever it wants to keep after this
        // function returns.
        record.addtime = found->addtime;
        for (int f = 0; f < StoredRecord::FieldCount; ++f)
            record.fields[size_t(f)] = found->fields[size_t(f)];
        each(record);
    }
    return true;
}
