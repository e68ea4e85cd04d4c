#include "outreach/InterviewReads.h"

#include <QHash>

#include "store/RecordStore.h"

namespace InterviewReads {

Read byIds(RecordStore& db, const QList<qint64>& ids)
{
    Read result;
    QHash<qint64, InvitationTexts::Interview> found;
    // A statement for each chunk of ids, the same text for every full chunk.
    constexpr qsizetype chunk = 200;
    for (qsizetype from = 0; from < ids.size(); from += chunk) {
        const QList<qint64> part = ids.mid(from, chunk);
        QString marks = QStringLiteral("?");
        QVariantList params{part.first()};
        for (qsizetype i = 1; i < part.size(); ++i) {
            marks += QStringLiteral(",?");
            params.append(part.at(i));
        }
        StoreRows rows = db.query(
            QStringLiteral("select id, addtime, zt, yys, yps, tel, msr from main_qvzt_com where id in (%1)").arg(marks),
            params);
        if (!rows.start())
            return result;
        while (rows.moveNext()) {
            const qint64 id = rows.integerAt(0);
            found.insert(id, {id, rows.textAt(1), rows.textAt(2), rows.textAt(3), rows.textAt(4), rows.textAt(5),
                              rows.textAt(6)});
        }
        if (rows.failed())
            return result;
    }
    for (const qint64 id : ids) {
        const auto it = found.constFind(id);
        if (it != found.constEnd())
            result.interviews.append(*it);
    }
    result.ok = true;
    return result;
}

}  // namespace InterviewReads
