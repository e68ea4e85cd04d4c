#include "outreach/InterviewReads.h"

#include <QHash>

#include "records/Record.h"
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
        StoreRows rows = db.query(Records::selectRecords() + QStringLiteral(" where id in (%1)").arg(marks), params);
        if (!rows.start())
            return result;
        while (rows.moveNext()) {
            const Record record = Records::read(rows);
            found.insert(record.id,
                         {record.id, record.addtime, record.zt, record.yys, record.yps, record.tel, record.msr});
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
