#include "records/RecordsById.h"

#include "store/RecordStore.h"

namespace {

const QString& fullStatement()
{
    static const QString sql = RecordsById::pageStatement(Records::recordColumns());
    return sql;
}

}  // namespace

QString RecordsById::pageStatement(const QString& columns)
{
    QString sql = QStringLiteral("select ") + columns + QStringLiteral(" from ") + RecordTable::table() +
                  QStringLiteral(" where id in (");
    for (int i = 0; i < pageRows; ++i)
        sql += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    return sql + QStringLiteral(")");
}

QVariantList RecordsById::boundIds(const qint64* ids, int count)
{
    QVariantList params;
    params.reserve(pageRows);
    for (int i = 0; i < pageRows; ++i)
        params.append(i < count ? QVariant(ids[i]) : QVariant());
    return params;
}

bool RecordsById::readFull(RecordStore& db, const qint64* ids, int count, QHash<qint64, Record>& records)
{
    StoreRows rows = db.query(fullStatement(), boundIds(ids, qMin(count, pageRows)));
    if (!rows.start())
        return false;
    for (rows.moveNext(); !rows.atEnd(); rows.moveNext()) {
        const Record record = Records::read(rows);
        records.insert(record.id, record);
    }
    return !rows.failed();
}

bool RecordsById::readStored(RecordStore& db, const qint64* ids, int count,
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
        kept.addtime = rows.utf8At(1).toByteArray();
        for (int f = 0; f < StoredRecord::FieldCount; ++f)
            kept.fields[size_t(f)] = rows.utf8At(2 + f).toByteArray();
    }
    if (rows.failed())
        return false;
    for (int i = 0; i < count; ++i) {
        const auto found = page.constFind(ids[i]);
        if (found == page.constEnd())
            continue;
        StoredRecord record;
        record.id = ids[i];
        record.addtime = found->addtime;
        for (int f = 0; f < StoredRecord::FieldCount; ++f)
            record.fields[size_t(f)] = found->fields[size_t(f)];
        each(record);
    }
    return true;
}
