#include "records/RecycleBin.h"

#include <QHash>

#include "common/Clock.h"
#include "store/ChangeCommand.h"
#include "store/RecordStatements.h"
#include "store/RecordStore.h"

namespace {

bool onServer(RecordStore& db)
{
    return db.dialect().engine() == SqlDialect::Postgres;
}

// The file gets the bin at its first delete: before that there is nothing to
// read, and a read must not make the history's tables.
bool fileHasBin(RecordStore& db)
{
    StoreRows rows =
        db.query(QStringLiteral("select count(*) as n from sqlite_master where type = 'table' and name = ?"),
                 {QStringLiteral("tarsin_history_bin")});
    return rows.moveNext() && rows.readInteger(u"n") > 0;
}

QString selectEntries(const SqlDialect& dialect, bool legacy)
{
    const SqlDialect::HistoryFields fields = dialect.historyFields(legacy);
    return QStringLiteral(
               "select b.change as change, b.record as record, %1 as at, h.who as who, %2 as field, %3 as old "
               "from tarsin_history_bin b join tarsin_history h on h.id = b.change%4 order by b.change desc")
        .arg(dialect.historyTime(QLatin1StringView("h.at")), fields.field, fields.old, fields.join);
}

}  // namespace

QList<RecycleBin::Entry> RecycleBin::entries(RecordStore& db, bool* ok)
{
    if (ok)
        *ok = true;
    QList<Entry> result;
    const bool server = onServer(db);
    if (!server && !fileHasBin(db))
        return result;
    StoreRows rows = db.query(selectEntries(db.dialect(), false));
    // A file whose history an older program kept, not changed since.
    if (!server && !rows.start())
        rows = db.query(selectEntries(db.dialect(), true));
    if (!rows.start()) {
        if (ok)
            *ok = false;
        return result;
    }
    QHash<QString, RecordTable::Field> fields;
    for (int i = 0; i < RecordTable::FieldCount; ++i)
        fields.insert(QString::fromLatin1(RecordTable::column(RecordTable::Field(i))), RecordTable::Field(i));
    while (rows.moveNext()) {
        const qint64 change = rows.readInteger(u"change");
        if (result.isEmpty() || result.last().change != change) {
            Entry entry;
            entry.change = change;
            entry.deletedAt = rows.readText(u"at");
            entry.deletedBy = rows.readText(u"who");
            entry.record.id = rows.readInteger(u"record");
            result.append(entry);
        }
        const auto field = fields.constFind(rows.readText(u"field"));
        if (field != fields.constEnd())
            result.last().record[*field] = rows.readText(u"old");
    }
    if (rows.failed() && ok)
        *ok = false;
    return result;
}

RecycleBin::Restored RecycleBin::restore(RecordStore& db, const Entry& entry)
{
    const ChangeCommand::Scope command(ChangeCommand::restore);
    Restored outcome = Restored::Failed;
    const bool server = onServer(db);
    // Under the applicant's lock, as a save is: no colleague adds the same
    // applicant between the check and the insert.
    const bool kept = db.withApplicantLocked(entry.record.yps, entry.record.tel, [&] {
        if (server) {
            StoreRows rows = db.query(QStringLiteral("select tarsin_bin_restore(?) as outcome"), {entry.change});
            if (!rows.moveNext())
                return false;
            const QString said = rows.readText(u"outcome");
            outcome = said == u"restored" ? Restored::Restored
                      : said == u"taken"  ? Restored::Taken
                      : said == u"id"     ? Restored::IdTaken
                                          : Restored::Gone;
            return true;
        }
        StoreRows there = db.query(QStringLiteral("select record from tarsin_history_bin where change = ?"),
                                   {entry.change});
        if (!there.moveNext()) {
            outcome = there.failed() ? Restored::Failed : Restored::Gone;
            return !there.failed();
        }
        if (RecordStatements::countApplicant(db, entry.record.yps, entry.record.tel) != 0) {
            outcome = Restored::Taken;
            return true;
        }
        StoreRows same = db.query(QStringLiteral("select count(*) as n from %1 where %2 = ?")
                                      .arg(RecordTable::table(), QLatin1StringView(RecordTable::id)),
                                  {entry.record.id});
        if (!same.moveNext())
            return false;
        if (same.readInteger(u"n") != 0) {
            outcome = Restored::IdTaken;
            return true;
        }
        // The stored values themselves, NULLs and numbers as they were. The
        // insert is the change that brings an older program's history into
        // this form, before it runs.
        QString values;
        for (int i = 0; i < RecordTable::FieldCount; ++i)
            values += QStringLiteral(", json_extract(h.fields, '$.%1[0]')")
                          .arg(QLatin1StringView(RecordTable::column(RecordTable::Field(i))));
        qint64 added = 0;
        if (!db.execute(QStringLiteral("insert into %1 (%2) select b.record%3 from tarsin_history_bin b "
                                       "join tarsin_history h on h.id = b.change where b.change = ?")
                            .arg(RecordTable::table(), RecordTable::recordList(), values),
                        {entry.change}, &added) ||
            added != 1)
            return false;
        if (!db.execute(QStringLiteral("delete from tarsin_history_bin where change = ?"), {entry.change}))
            return false;
        outcome = Restored::Restored;
        return true;
    });
    return kept ? outcome : Restored::Failed;
}

bool RecycleBin::erase(RecordStore& db, qint64 change)
{
    if (onServer(db)) {
        StoreRows rows = db.query(QStringLiteral("select tarsin_bin_erase(?) as erased"), {change});
        return rows.moveNext() && rows.readText(u"erased") == u"t";
    }
    if (!fileHasBin(db))
        return false;
    qint64 gone = 0;
    return db.execute(QStringLiteral("delete from tarsin_history_bin where change = ?"), {change}, &gone) && gone == 1;
}

qint64 RecycleBin::purgeExpired(RecordStore& db)
{
    if (onServer(db)) {
        // A database whose owner has not started since the bin came has none yet.
        StoreRows there = db.query(QStringLiteral("select to_regprocedure('tarsin_bin_purge()') is not null as yes"));
        if (!there.moveNext())
            return -1;
        if (there.readText(u"yes") != u"t")
            return 0;
        StoreRows rows = db.query(QStringLiteral("select tarsin_bin_purge() as purged"));
        return rows.moveNext() ? rows.readInteger(u"purged") : -1;
    }
    if (!fileHasBin(db))
        return 0;
    const QString before = Clock::now().addDays(-fileDays).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    qint64 purged = 0;
    if (!db.execute(QStringLiteral("delete from tarsin_history_bin where change in "
                                   "(select id from tarsin_history where at < ?)"),
                    {before}, &purged))
        return -1;
    return purged;
}
