#include "browser/ListedChanges.h"

#include <QSet>
#include <algorithm>

#include "browser/RecordPages.h"
#include "store/RecordStore.h"

namespace {

// "是" as the engine holds it.
constexpr QByteArrayView yesUtf8("\xe6\x98\xaf");

// The view's condition as a table of its own, so its "or" binds inside; a
// placeholder per id of a page, the ids of a shorter one padded with NULL.
QString listedStatement(const ListStatement& statement)
{
    using namespace RecordTable;
    QString sql = QStringLiteral("select id, ") + joined({Yndg, Yngs}) + QStringLiteral(" from (") +
                  ListStatements::selectAll() + statement.condition + QStringLiteral(") listed where id in (");
    for (int i = 0; i < RecordPages::pageRows; ++i)
        sql += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    return sql + QStringLiteral(")");
}

}  // namespace

ListedChanges::Read ListedChanges::read(RecordStore& db, const ListStatement& statement, const QList<qint64>& touched)
{
    Read result;
    const QString sql = listedStatement(statement);
    QList<qint64> matching;
    for (qsizetype first = 0; first < touched.size(); first += RecordPages::pageRows) {
        // The view's own values come first, because its condition stands before the id list in the
        // statement.
        QVariantList params = statement.params;
        for (int i = 0; i < RecordPages::pageRows; ++i)
            params.append(first + i < touched.size() ? QVariant(touched.at(first + i)) : QVariant());
        StoreRows rows = db.query(sql, params);
        // One failed page discards the whole result: a default Read has ok false, which plan()
        // turns into readAgain.
        if (!rows.start())
            return {};
        for (rows.moveNext(); !rows.atEnd(); rows.moveNext()) {
            const Listed listed{rows.integerAt(0), rows.utf8At(1) == yesUtf8, rows.utf8At(2) == yesUtf8};
            result.listed.append(listed);
            matching.append(listed.id);
        }
        if (rows.failed())
            return {};
    }
    for (qsizetype first = 0; first < matching.size(); first += RecordPages::pageRows) {
        if (!RecordPages::readCells(db, matching.constData() + first,
                                    int(qMin<qsizetype>(RecordPages::pageRows, matching.size() - first)),
                                    result.cells))
            return {};
    }
    result.ok = true;
    return result;
}

int ListedChanges::placeInDefaultOrder(const QList<qint64>& listed, qint64 id)
{
    // Ids run downwards, so this finds the first one not above id: in 9, 7, 4 the id 7 gives row
    // 1, 5 gives row 2, and 3 gives row 3, the end.
    return int(std::lower_bound(listed.cbegin(), listed.cend(), id, std::greater<qint64>()) - listed.cbegin());
}

int ListedChanges::rowOf(const QList<qint64>& listed, bool defaultOrder, qint64 id)
{
    // Under another sort the ids follow no order of their own, so only a scan finds one.
    if (!defaultOrder)
        return int(listed.indexOf(id));
    const int row = placeInDefaultOrder(listed, id);
    return row < listed.size() && listed.at(row) == id ? row : -1;
}

ListedChanges::Plan ListedChanges::plan(const QList<qint64>& listed, bool defaultOrder, const QList<qint64>& touched,
                                        const Read& read)
{
    Plan plan;
    if (!read.ok) {
        plan.readAgain = true;
        return plan;
    }
    QSet<qint64> inView;
    for (const Listed& record : read.listed) {
        inView.insert(record.id);
        if (rowOf(listed, defaultOrder, record.id) >= 0) {
            plan.kept.append(record);
        } else {
            plan.inserted.append(record.id);
        }
    }
    // A touched record neither in the view nor listed ends up in no part of the plan.
    for (const qint64 id : touched) {
        if (!inView.contains(id) && rowOf(listed, defaultOrder, id) >= 0)
            plan.removed.append(id);
    }
    // A sorted list places a new or changed record only by reading its
    // neighbours' keys: cheaper to read it whole, once.
    if (!defaultOrder && (!plan.inserted.isEmpty() || !plan.kept.isEmpty()))
        plan.readAgain = true;
    return plan;
}
