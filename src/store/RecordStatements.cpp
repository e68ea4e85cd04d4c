#include "store/RecordStatements.h"

#include "common/RecordText.h"
#include "store/SqlDialect.h"
#include "store/RecordStore.h"

int RecordStatements::countRows(RecordStore& db, const QString& sql, const QVariantList& params)
{
    StoreRows rows = db.query(sql, params);
    int count = rows.rewind() ? rows.recordCount() : 0;
    // A statement that cannot be prepared gives an empty set, not a failed walk.
    if (rows.failed())
        count = countFailed;
    rows.close();
    return count;
}

int RecordStatements::countApplicant(RecordStore& db, const QString& yps, const QString& tel)
{
    return countRows(db, QStringLiteral("select id from main_qvzt_com where yps = ? and tel = ?"), {yps, tel});
}

QString RecordStatements::dateRangeCondition(const SqlDialect& dialect)
{
    // Storage dates compare as texts; the day after to bounds the range so that a
    // stored time of day on the last day still counts.
    return dialect.storedDateRange(QLatin1StringView("addtime"));
}

QString RecordStatements::indexedDateRangeCondition(const SqlDialect& dialect)
{
    return dialect.indexedDateRange(QLatin1StringView("addtime"));
}

QVariantList RecordStatements::dateRangeParams(const QDate& from, const QDate& to)
{
    return {RecordText::storageDateText(from), RecordText::storageDateText(to.addDays(1))};
}

bool RecordStatements::insertRecord(RecordStore& db, const QVariantList& values)
{
    return db.execute(QStringLiteral("insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
                                     "values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      values);
}
