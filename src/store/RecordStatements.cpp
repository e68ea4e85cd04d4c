#include "store/RecordStatements.h"

#include "store/SqliteDB.h"

int RecordStatements::countRows(SqliteDB& db, const QString& sql, const QVariantList& params)
{
    SqliteDataset rows = db.query(sql, params);
    int count = rows.rewind() ? rows.recordCount() : 0;
    // A statement that cannot be prepared gives an empty set, not a failed walk.
    if (rows.failed())
        count = countFailed;
    rows.close();
    return count;
}

int RecordStatements::countApplicant(SqliteDB& db, const QString& yps, const QString& tel)
{
    return countRows(db, QStringLiteral("select id from main_qvzt_com where yps = ? and tel = ?"), {yps, tel});
}

bool RecordStatements::insertRecord(SqliteDB& db, const QVariantList& values)
{
    return db.execute(QStringLiteral("insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
                                     "values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      values);
}
