#include "browser/RecordPages.h"

#include "common/RecordText.h"
#include "store/RecordStore.h"

namespace {

const QString& cellStatement()
{
    // One character more than a cell shows, so a cut value still gets its ellipsis.
    static const QString sql = [] {
        const QString cut = QStringLiteral("substr(%1,1,") + QString::number(RecordColumns::maxCellChars + 1) +
                            QStringLiteral(") as %1");
        QString columns =
            QLatin1StringView(RecordTable::id) + QStringLiteral(", ") + RecordTable::columnName(RecordTable::Addtime);
        for (int f = 0; f < RecordTable::textCount; ++f)
            columns += QStringLiteral(", ") + cut.arg(RecordTable::columnName(RecordTable::textField(f)));
        return RecordsById::pageStatement(columns);
    }();
    return sql;
}

}  // namespace

bool RecordPages::readCells(RecordStore& db, const qint64* ids, int count, QHash<qint64, ListedRecord>& records)
{
    StoreRows rows = db.query(cellStatement(), RecordsById::boundIds(ids, qMin(count, pageRows)));
    if (!rows.start())
        return false;
    ListedRecord::Utf8Fields fields;
    for (rows.moveNext(); !rows.atEnd(); rows.moveNext()) {
        for (int f = 0; f < ListedRecord::FieldCount; ++f)
            fields[size_t(f)] = rows.utf8At(2 + f);
        const qint64 id = rows.integerAt(0);
        records.insert(id, ListedRecord(id, RecordText::readDay(rows.textAt(1)), fields));
    }
    return !rows.failed();
}
