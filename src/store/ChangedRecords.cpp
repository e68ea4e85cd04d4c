/*
 * Parses a change notice into unique ids and merges such lists, widening to everything when ids
 * are unreadable or too many. The widening is one-way: add never narrows everything back to ids.
 */
#include "store/ChangedRecords.h"

#include <QSet>

ChangedRecords ChangedRecords::fromPayload(QByteArrayView payload)
{
    const qsizetype space = payload.indexOf(' ');
    if (space <= 0)
        return all();
    // The leading number only has to parse; its value is dropped.
    bool ok = false;
    (void)payload.first(space).toLongLong(&ok);
    const QByteArrayView list = payload.sliced(space + 1);
    if (!ok || list.isEmpty() || list == "*")
        return all();
    ChangedRecords result;
    result.everything = false;
    QSet<qint64> seen;
    for (const QByteArrayView part : QByteArray::fromRawData(list.data(), list.size()).split(',')) {
        const qint64 id = part.toLongLong(&ok);
        // A notice we cannot read in full could hide a change: read everything.
        if (!ok)
            return all();
        // Ids keep the order of their first appearance: "12 7,9,7" gives 7, 9.
        if (!seen.contains(id)) {
            seen.insert(id);
            result.ids.append(id);
        }
    }
    return result;
}

void ChangedRecords::add(const ChangedRecords& other, qsizetype idLimit)
{
    if (everything)
        return;
    // The sizes are summed before shared ids are dropped: with a limit of 3, {1,2} and {2,3}
    // already become everything.
    if (other.everything || ids.size() + other.ids.size() > idLimit) {
        *this = all();
        return;
    }
    QSet<qint64> seen(ids.cbegin(), ids.cend());
    for (const qint64 id : other.ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
}
