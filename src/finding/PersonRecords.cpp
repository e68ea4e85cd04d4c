#include "finding/PersonRecords.h"

#include <QStringList>
#include <algorithm>
#include <limits>
#include <vector>

#include "finding/TelephoneDigits.h"
#include "records/RecordsById.h"
#include "store/ChangeCommand.h"
#include "store/RecordStore.h"

namespace PersonRecords {

namespace {

constexpr qint64 noLimit = std::numeric_limits<qint64>::max();

bool onServer(RecordStore& db)
{
    return db.dialect().engine() == SqlDialect::Postgres;
}

// The latest change before upTo that deleted another record of the same
// number still in the bin: the history of record before it is someone else's
// (the file gives a deleted last record's number to the next one added).
qint64 lifetimeStart(const QList<RecycleBin::Entry>& bin, qint64 record, qint64 upTo)
{
    qint64 start = 0;
    for (const RecycleBin::Entry& entry : bin) {
        if (entry.record.id == record && entry.change < upTo)
            start = std::max(start, entry.change);
    }
    return start;
}

QList<RecordHistory::Line> linesWithin(const QList<RecordHistory::Line>& lines, qint64 after, qint64 upTo)
{
    QList<RecordHistory::Line> kept;
    for (const RecordHistory::Line& line : lines) {
        if (line.change > after && line.change <= upTo)
            kept.append(line);
    }
    return kept;
}

QString idArray(const QList<qint64>& ids)
{
    QStringList texts;
    for (qint64 id : ids)
        texts.append(QString::number(id));
    return u'{' + texts.join(u',') + u'}';
}

// The values of record's history from after on (up to upTo) taken away.
bool dropValues(RecordStore& db, qint64 record, qint64 upTo)
{
    // A change's values are its fields (see SqliteHistory); the older
    // program's rows of them were moved there by this transaction's first write.
    return db.execute(QStringLiteral("update tarsin_history set fields = null where record = ? and id <= ? "
                                     "and id > coalesce((select max(b.change) from tarsin_history_bin b "
                                     "where b.record = ? and b.change < ?), 0)"),
                      {record, upTo, record, upTo});
}

// recorded: the connection keeps the history of its changes (the program's
// own file once settled in), so each erased bin entry leaves its 删除个人信息
// row; a backup opened only to be erased keeps none, as a cleaning of it.
qint64 eraseOnFile(RecordStore& db, const Found& found, bool recorded)
{
    qint64 gone = 0;
    const bool kept = db.transaction([&] {
        const ChangeCommand::Scope command(ChangeCommand::erasePerson);
        for (const RecycleBin::Entry& entry : found.binEntries) {
            qint64 taken = 0;
            if (!db.execute(QStringLiteral("delete from tarsin_history_bin where change = ?"), {entry.change}, &taken))
                return false;
            if (taken == 0)
                continue;  // restored or erased meanwhile
            if (!dropValues(db, entry.record.id, entry.change) ||
                (recorded &&
                 !db.execute(QStringLiteral("insert into tarsin_history (record, at, who, how, kind) values "
                                            "(?, tarsin_now(), tarsin_user(), tarsin_command(), 'erased')"),
                             {entry.record.id})))
                return false;
            ++gone;
        }
        for (const Record& record : found.records) {
            qint64 taken = 0;
            if (!db.execute(QStringLiteral("delete from %1 where %2 = ?")
                                .arg(RecordTable::table(), QLatin1StringView(RecordTable::id)),
                            {record.id}, &taken))
                return false;
            if (taken == 0)
                continue;
            // The delete's own bin entry goes at once; its values with the rest.
            if (!db.execute(QStringLiteral("delete from tarsin_history_bin where record = ? and change = "
                                           "(select max(id) from tarsin_history where record = ?)"),
                            {record.id, record.id}) ||
                !dropValues(db, record.id, noLimit))
                return false;
            ++gone;
        }
        return true;
    });
    return kept ? gone : -1;
}

}  // namespace

bool Person::isEmpty() const
{
    return name.trimmed().isEmpty() && TelephoneDigits::digitsOf(telephone).isEmpty();
}

bool Person::matches(const QString& yps, const QString& tel) const
{
    if (isEmpty())
        return false;
    const QString wantedName = name.trimmed();
    if (!wantedName.isEmpty() && yps.trimmed() != wantedName)
        return false;
    const QString wantedDigits = TelephoneDigits::digitsOf(telephone);
    return wantedDigits.isEmpty() || TelephoneDigits::digitsOf(tel) == wantedDigits;
}

Found find(RecordStore& db, const Person& person)
{
    Found found;
    if (person.isEmpty()) {
        found.ok = true;
        return found;
    }
    // Only the name and the number of every record are read; the few that
    // match are read whole afterwards.
    std::vector<qint64> ids;
    {
        StoreRows rows = db.walk(QStringLiteral("select %1, %2, %3 from %4 order by %1")
                                     .arg(QLatin1StringView(RecordTable::id), RecordTable::columnName(RecordTable::Yps),
                                          RecordTable::columnName(RecordTable::Tel), RecordTable::table()));
        if (!rows.start())
            return found;
        while (rows.moveNext()) {
            if (person.matches(rows.textAt(1), rows.textAt(2)))
                ids.push_back(rows.integerAt(0));
        }
        if (rows.failed())
            return found;
    }
    for (size_t first = 0; first < ids.size(); first += RecordsById::pageRows) {
        const int count = int(std::min<size_t>(RecordsById::pageRows, ids.size() - first));
        QHash<qint64, Record> page;
        if (!RecordsById::readFull(db, ids.data() + first, count, page))
            return found;
        for (int i = 0; i < count; ++i) {
            // A record deleted between the walk and its page is not the person's any more.
            const auto record = page.constFind(ids[first + i]);
            if (record != page.constEnd() && person.matches(record->yps, record->tel))
                found.records.append(*record);
        }
    }
    const QList<RecycleBin::Entry> bin = RecycleBin::entries(db, &found.binRead);
    for (const RecycleBin::Entry& entry : bin) {
        if (person.matches(entry.record.yps, entry.record.tel))
            found.binEntries.append(entry);
    }
    const auto historyOf = [&](QHash<qint64, QList<RecordHistory::Line>>& into, qint64 key, qint64 record,
                               qint64 upTo) {
        const RecordHistory::Read read = RecordHistory::read(db, record);
        if (!read.ok)
            return false;
        into.insert(key, linesWithin(read.lines, lifetimeStart(bin, record, upTo), upTo));
        return true;
    };
    for (const Record& record : std::as_const(found.records)) {
        if (!historyOf(found.history, record.id, record.id, noLimit))
            return found;
    }
    for (const RecycleBin::Entry& entry : std::as_const(found.binEntries)) {
        if (!historyOf(found.binHistory, entry.change, entry.record.id, entry.change))
            return found;
    }
    found.ok = true;
    return found;
}

qint64 erase(RecordStore& db, const Found& found, bool* traceless)
{
    if (traceless)
        *traceless = true;
    if (found.count() == 0)
        return 0;
    if (!onServer(db)) {
        db.beginSecureErase();
        const qint64 gone = eraseOnFile(db, found, true);
        const bool wiped = db.endSecureErase();
        if (traceless)
            *traceless = wiped;
        return gone;
    }
    QList<qint64> records;
    QList<qint64> entries;
    for (const Record& record : found.records)
        records.append(record.id);
    for (const RecycleBin::Entry& entry : found.binEntries)
        entries.append(entry.change);
    const ChangeCommand::Scope command(ChangeCommand::erasePerson);
    StoreRows rows =
        db.query(QStringLiteral("select tarsin_person_erase(?, ?) as gone"), {idArray(records), idArray(entries)});
    return rows.moveNext() ? rows.readInteger(u"gone") : -1;
}

BackupCleaning::Outcome eraseFromBackups(RecordStore& db, const QString& programDir, const Person& person)
{
    if (onServer(db) || person.isEmpty())
        return {};
    return BackupCleaning::cleanAutomatic(programDir, [&person](RecordStore& backup) {
        const Found found = find(backup, person);
        return found.ok && eraseOnFile(backup, found, false) >= 0;
    });
}

}  // namespace PersonRecords
