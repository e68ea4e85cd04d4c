#include "browser/SortedPlacement.h"

#include <QHash>
#include <algorithm>

#include "browser/RecordPages.h"
#include "store/RecordStore.h"

namespace {

// Listed rows compared with a record in one statement. Each is ranked by the
// view's sort key, which on the server may be a long expression (a date's
// month): 31 at a time find a place among a million rows in four statements
// that rank 128 rows in all, where a page of 127 would take three that rank 384.
constexpr int comparedPerStatement = 31;

QString placeholders(int count)
{
    QString list;
    for (int i = 0; i < count; ++i)
        list += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    return list;
}

// The listed rows just before and just after the record (the last bound id)
// among the ids bound before it, ranked by the view's order; NULL at an end.
// One row, none when the record is gone.
QString neighboursStatement(const QString& ranking)
{
    return QStringLiteral("select before_id, after_id from (select id, lag(id) over (order by %1) as before_id, "
                          "lead(id) over (order by %1) as after_id from main_qvzt_com where id in (%2)) ranked "
                          "where id = ?")
        .arg(ranking, placeholders(comparedPerStatement + 1));
}

QString rankStatement(const QString& ranking)
{
    return QStringLiteral("select id from main_qvzt_com where id in (%1) order by %2")
        .arg(placeholders(RecordPages::pageRows), ranking);
}

}  // namespace

SortedPlacement::Others::Others(const QList<qint64>& ids, std::vector<int> skippedRows)
    : m_ids(ids), m_skipped(std::move(skippedRows))
{
    std::sort(m_skipped.begin(), m_skipped.end());
}

qint64 SortedPlacement::Others::at(int index) const
{
    int row = index;
    for (const int skipped : m_skipped) {
        if (skipped > row)
            break;
        ++row;
    }
    return m_ids.at(row);
}

SortedPlacement::Result SortedPlacement::place(RecordStore& db, const QString& ranking, const Others& others,
                                               const QList<qint64>& records)
{
    Result result;
    const QString neighbours = neighboursStatement(ranking);
    for (const qint64 record : records) {
        // The record goes after row lo - 1 and before row hi of the others.
        int lo = 0;
        int hi = others.size();
        while (lo < hi) {
            const int span = hi - lo;
            std::vector<int> rows;
            if (span <= comparedPerStatement) {
                for (int row = lo; row < hi; ++row)
                    rows.push_back(row);
            } else {
                // Evenly spread: a step of at least one row, so no row twice.
                for (int i = 1; i <= comparedPerStatement; ++i)
                    rows.push_back(lo + int(qint64(i) * span / (comparedPerStatement + 1)));
            }
            QVariantList params;
            params.reserve(comparedPerStatement + 2);
            params.append(record);
            QHash<qint64, int> rowOf;
            for (const int row : rows) {
                const qint64 id = others.at(row);
                params.append(id);
                rowOf.insert(id, row);
                result.compared.insert(id);
            }
            while (params.size() < comparedPerStatement + 1)
                params.append(QVariant());
            params.append(record);
            StoreRows answer = db.query(neighbours, params);
            if (!answer.start() || !answer.moveNext())
                return {};
            const qint64 before = answer.integerAt(0);
            const qint64 after = answer.integerAt(1);
            if (answer.failed())
                return {};
            if (before == 0 && after == 0) {
                // Every row it was compared with is gone: any place between is right.
                hi = lo;
                break;
            }
            if (before != 0)
                lo = rowOf.value(before) + 1;
            if (after != 0)
                hi = rowOf.value(after);
        }
        result.places.append(qMakePair(record, lo));
    }
    if (records.size() > 1) {
        // Records of one place stand in the view's order among themselves.
        QVariantList params;
        for (const qint64 record : records)
            params.append(record);
        while (params.size() < RecordPages::pageRows)
            params.append(QVariant());
        StoreRows ranked = db.query(rankStatement(ranking), params);
        if (!ranked.start())
            return {};
        QHash<qint64, int> rank;
        for (ranked.moveNext(); !ranked.atEnd(); ranked.moveNext())
            rank.insert(ranked.integerAt(0), int(rank.size()));
        if (ranked.failed() || rank.size() != records.size())
            return {};
        std::sort(result.places.begin(), result.places.end(), [&rank](const auto& a, const auto& b) {
            return a.second != b.second ? a.second < b.second : rank.value(a.first) < rank.value(b.first);
        });
    }
    result.ok = true;
    return result;
}
