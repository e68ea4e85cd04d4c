#pragma once

#include <QList>
#include <QStringList>

#include "store/RecordStore.h"

// Every record of a database on either engine, ordered by id: the id, then each
// of the nine columns as stored, NULL written as "<NULL>" so it never passes for
// an empty text.
inline QList<QStringList> recordRows(RecordStore& db)
{
    static const QStringList columns{"addtime", "zt", "yys", "yps", "tel", "msr", "yndg", "bs", "yngs"};
    QString sql = QStringLiteral("select id");
    for (const QString& column : columns)
        sql += QStringLiteral(", %1, case when %1 is null then 1 else 0 end as %1_null").arg(column);
    sql += QStringLiteral(" from main_qvzt_com order by id");
    QList<QStringList> rows;
    StoreRows set = db.query(sql);
    if (!set.start())
        return {{"<query failed>"}};
    while (set.moveNext()) {
        QStringList row{QString::number(set.readInteger(u"id"))};
        for (const QString& column : columns)
            row.append(set.readInteger(QString(column + "_null")) ? QStringLiteral("<NULL>") : set.readText(column));
        rows.append(row);
    }
    if (set.failed())
        return {{"<walk failed>"}};
    return rows;
}
