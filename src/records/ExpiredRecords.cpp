#include "records/ExpiredRecords.h"

#include "store/ChangeCommand.h"
#include "store/RecordStore.h"

namespace {

// A date text at all: empty and NULL dates are never past anything.
constexpr char dated[] = "addtime >= '1000' and addtime < ?";
// What a cleaning leaves: cleaning it again would change nothing.
constexpr char notCleaned[] = "not (coalesce(yps, '') = ? and coalesce(tel, '') = '' and coalesce(bs, '') = '')";

bool onServer(RecordStore& db)
{
    return db.dialect().engine() == SqlDialect::Postgres;
}

QString day(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString cleaned()
{
    return QString::fromUtf8(ExpiredRecords::cleanedApplicant);
}

// The file gets its history at its first recorded change; a file without it
// (or another program's) has no history to clean.
bool fileHasHistory(RecordStore& db)
{
    StoreRows rows =
        db.query(QStringLiteral("select count(*) as n from sqlite_master where type = 'table' and name = ?"),
                 {QStringLiteral("tarsin_history")});
    return rows.moveNext() && rows.readInteger(u"n") > 0;
}

// The history's personal fields of the changes chosen by changes (a select of
// change ids): the applicant's name becomes the cleaned one, the number and
// the remark empty; a value that was not there stays absent. The cleaning's
// own changes keep no old value from the start and are passed over.
QString cleanHistory(const QString& changes)
{
    // A change's fields are one JSON object of [old, new] per column (see SqliteHistory).
    return QStringLiteral(
               "update tarsin_history set fields = (select json_group_object(j.key, case when j.key in "
               "('yps', 'tel', 'bs') then json_array(case when json_extract(j.value, '$[0]') is null then null "
               "when j.key = 'yps' then ? else '' end, case when json_extract(j.value, '$[1]') is null then null "
               "when j.key = 'yps' then ? else '' end) else json(j.value) end) from json_each(fields) j) "
               "where fields is not null and id in (") +
           changes + QLatin1Char(')');
}

}  // namespace

QDate ExpiredRecords::cutoff(const QDate& today, int months)
{
    return today.addMonths(-months);
}

ExpiredRecords::Survey ExpiredRecords::survey(RecordStore& db, const QDate& cutoff)
{
    Survey result;
    StoreRows rows = db.query(QStringLiteral("select zt, count(*) as n, min(addtime) as oldest from main_qvzt_com "
                                             "where %1 and %2 group by zt order by oldest, zt")
                                  .arg(QLatin1String(dated), QLatin1String(notCleaned)),
                              {day(cutoff), cleaned()});
    if (!rows.start())
        return result;
    while (rows.moveNext()) {
        Group group{rows.readText(u"zt"), rows.readInteger(u"n"), rows.readText(u"oldest")};
        result.records += group.records;
        result.groups.append(group);
    }
    if (rows.failed())
        return result;
    StoreRows range = db.query(QStringLiteral("select coalesce(min(id), 0) as first, coalesce(max(id), 0) as last "
                                              "from main_qvzt_com"));
    if (!range.moveNext())
        return result;
    result.firstId = range.readInteger(u"first");
    result.lastId = range.readInteger(u"last");
    result.ok = true;
    return result;
}

qint64 ExpiredRecords::cleanRange(RecordStore& db, const QDate& cutoff, qint64 fromId, qint64 toId)
{
    const QString before = day(cutoff);
    ChangeCommand::Scope scope(ChangeCommand::clean);
    if (onServer(db)) {
        StoreRows rows =
            db.query(QStringLiteral("select tarsin_clean_expired(?, ?, ?) as cleaned"), {before, fromId, toId});
        return rows.moveNext() ? rows.readInteger(u"cleaned") : -1;
    }
    qint64 changed = 0;
    const bool history = fileHasHistory(db);
    const bool kept = db.transaction([&] {
        if (!db.execute(QStringLiteral("update main_qvzt_com set yps = ?, tel = '', bs = '' "
                                       "where id between ? and ? and %1 and %2")
                            .arg(QLatin1String(dated), QLatin1String(notCleaned)),
                        {cleaned(), fromId, toId, before, cleaned()}, &changed))
            return false;
        // The history came with the first change if it was not there before.
        if (!history && !fileHasHistory(db))
            return true;
        return db.execute(
            cleanHistory(QStringLiteral("select h.id from tarsin_history h where h.record between ? and ? and "
                                        "h.how <> ? and h.record in (select id from main_qvzt_com where id "
                                        "between ? and ? and %1)")
                             .arg(QLatin1String(dated))),
            {cleaned(), cleaned(), fromId, toId, QString::fromUtf8(ChangeCommand::clean), fromId, toId, before});
    });
    return kept ? changed : -1;
}

bool ExpiredRecords::cleanDeleted(RecordStore& db, const QDate& cutoff)
{
    const QString before = day(cutoff);
    ChangeCommand::Scope scope(ChangeCommand::clean);
    if (onServer(db)) {
        StoreRows rows = db.query(QStringLiteral("select tarsin_clean_expired_deleted(?) as cleaned"), {before});
        return rows.moveNext();
    }
    if (!fileHasHistory(db))
        return true;
    // Each deleted record's changes up to its delete: a later record that
    // took the same id keeps its own.
    return db.execute(cleanHistory(QStringLiteral(
                          "select h.id from tarsin_history h join (select d.record as record, d.id as upto "
                          "from tarsin_history d where d.kind = 'deleted' and "
                          "json_extract(d.fields, '$.addtime[0]') >= '1000' and "
                          "json_extract(d.fields, '$.addtime[0]') < ?) x "
                          "on h.record = x.record and h.id <= x.upto")),
                      {cleaned(), cleaned(), before});
}
