#include "store/SqlDialect.h"

namespace {

// The texts SQLite's date functions take for a day, as far as a stored text can
// spell them: a year of four digits (a leading "-" for one before year 0), month
// 01-12 and day 01-31 (an overflowing day runs on into the next month), then,
// after any spaces and "T"s, optionally a time of day from 00:00 to 24:59 with
// seconds and a fraction, and a zone "Z" or +-HH:MM (to 14:59). Groups: sign,
// year, month, day, hour, minute, zone sign, zone hours, zone minutes.
constexpr char dayPattern[] =
    "'^(-?)([0-9]{4})-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])(?:\\s|T)*"
    "(?:([01][0-9]|2[0-4]):([0-5][0-9])(?::[0-5][0-9](?:\\.[0-9]+)?)?\\s*"
    "(?:([+-])(0[0-9]|1[0-4]):([0-5][0-9])\\s*|[Zz]\\s*)?)?$'";
// A time of day alone is a time on 1 January 2000.
constexpr char timeOnlyPattern[] = "'^[0-9]{2}:'";
// A number is a Julian day; SQLite stores such a text in the date column as a number.
constexpr char numberPattern[] = "'^\\s*[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]{1,4})?\\s*$'";

// A day as the program writes it, yyyy-MM-dd and nothing else: its month and
// weekday come from fixed places, with no pattern's groups to take apart.
constexpr char plainDayPattern[] = "'^[0-9]{4}-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])$'";

// Every piece below is a plain expression over the column, free of subqueries
// and of functions whose result may change between calls (to_char), so the
// owner can index it and the server walks that index for a sorted list
// instead of working out a million rows' dates before it answers.

// Group n of the day pattern matched against the column, a time of day alone
// taken as one on 1 January 2000.
QString group(const QString& column, int n)
{
    return QStringLiteral("(regexp_match(case when %1 ~ %2 then '2000-01-01 ' || %1 else %1 end, %3))[%4]")
        .arg(column, QLatin1String(timeOnlyPattern), QLatin1String(dayPattern))
        .arg(n);
}

// Minutes the zone puts the time ahead of UTC; SQLite moves the time to UTC.
QString zoneMinutes(const QString& column)
{
    return QStringLiteral(
               "((case %1 when '+' then 1 when '-' then -1 else 0 end) * "
               "(coalesce(%2::int, 0) * 60 + coalesce(%3::int, 0)))")
        .arg(group(column, 7), group(column, 8), group(column, 9));
}

// The moment the groups name, in UTC, as SQLite reckons it: the day counted on
// from the first of the month, hour 24 the next day. Years are moved on by
// 10000, a whole number of 400-year cycles, so every year the pattern allows is
// one the server's calendar has and months and weekdays stay what they were.
QString groupsMoment(const QString& column)
{
    return QStringLiteral(
               "(make_date((case when %1 = '-' then -1 else 1 end) * %2::int + 10000, %3::int, 1) + "
               "(%4::int - 1) + make_interval(hours => coalesce(%5::int, 0), "
               "mins => coalesce(%6::int, 0) - %7))")
        .arg(group(column, 1), group(column, 2), group(column, 3), group(column, 4), group(column, 5),
             group(column, 6), zoneMinutes(column));
}

// The day of a plain yyyy-MM-dd text, moved on 10000 years as above.
QString plainDay(const QString& column)
{
    return QStringLiteral("(make_date(substr(%1, 1, 4)::int + 10000, substr(%1, 6, 2)::int, 1) + "
                          "(substr(%1, 9, 2)::int - 1))")
        .arg(column);
}

// The day a Julian day number names, NULL outside the days SQLite accepts.
QString julianDay(const QString& column)
{
    return QStringLiteral(
               "(case when %1::numeric >= 0 and %1::numeric < 5373484.5 then date '2000-01-01' + "
               "(floor((trunc(%1::numeric * 86400000 + 0.5) + 43200000) / 86400000)::int - 2451545) end)")
        .arg(column);
}

// "01".."12" of a day or moment.
QString twoDigitMonth(const QString& moment)
{
    return QStringLiteral("lpad(extract(month from %1)::int::text, 2, '0')").arg(moment);
}

// plain applies to a yyyy-MM-dd text, fromGroups to another matched date text,
// fromDay to the day a number names; every other text, and NULL, gives NULL.
QString postgresDatePart(const QString& column, const QString& plain, const QString& fromGroups,
                         const QString& fromDay)
{
    return QStringLiteral("(case when %1 ~ %2 then %3 when %4 is not null then %5 when %1 ~ %6 then %7 end)")
        .arg(column, QLatin1String(plainDayPattern), plain, group(column, 4), fromGroups,
             QLatin1String(numberPattern), fromDay);
}

}  // namespace

const SqlDialect& SqlDialect::sqlite()
{
    static const SqlDialect dialect(Sqlite);
    return dialect;
}

const SqlDialect& SqlDialect::postgres()
{
    static const SqlDialect dialect(Postgres);
    return dialect;
}

QString SqlDialect::caseBlindLike(QLatin1StringView column) const
{
    if (m_engine == Sqlite)
        return QString(column) + QStringLiteral(" like ?");
    // Under collation "C" lower() folds ASCII letters only, as SQLite's LIKE does;
    // an empty escape turns off the backslash PostgreSQL would otherwise give.
    return QStringLiteral("lower(%1) like lower(?::text collate \"C\") escape ''").arg(QString(column));
}

QString SqlDialect::monthOf(QLatin1StringView column) const
{
    const QString c(column);
    if (m_engine == Sqlite)
        return QStringLiteral("strftime('%m',%1)").arg(c);
    // The month as written, unless a zone moved the time into another day.
    const QString month = QStringLiteral("(case when %1 <> 0 then %2 else %3 end)")
                              .arg(zoneMinutes(c), twoDigitMonth(groupsMoment(c)), group(c, 3));
    return postgresDatePart(c, QStringLiteral("substr(%1, 6, 2)").arg(c), month, twoDigitMonth(julianDay(c)));
}

QString SqlDialect::weekdayOf(QLatin1StringView column) const
{
    const QString c(column);
    if (m_engine == Sqlite)
        return QStringLiteral("strftime('%w',%1)").arg(c);
    const QString weekday = QStringLiteral("extract(dow from %1)::int::text");
    return postgresDatePart(c, weekday.arg(plainDay(c)), weekday.arg(groupsMoment(c)), weekday.arg(julianDay(c)));
}

QString SqlDialect::orderByStoredDate(QLatin1StringView column, bool ascending) const
{
    const QString c(column);
    const QString direction = ascending ? QStringLiteral(" asc") : QStringLiteral(" desc");
    if (m_engine == Sqlite)
        return QStringLiteral(" order by ") + c + direction;
    // NULL, then numbers by value, then texts; ties in id order as SQLite's sort keeps them.
    QString order = QStringLiteral(" order by ");
    for (const QString& key : storedDateKeys(column))
        order += key + direction + QStringLiteral(", ");
    return order + QStringLiteral("id asc");
}

QStringList SqlDialect::storedDateKeys(QLatin1StringView column) const
{
    const QString c(column);
    if (m_engine == Sqlite)
        return {c};
    const QString number = c + QStringLiteral(" ~ ") + QLatin1String(numberPattern);
    return {QStringLiteral("(case when %1 is null then 0 when %2 then 1 else 2 end)").arg(c, number),
            QStringLiteral("(case when %2 then %1::numeric end)").arg(c, number),
            QStringLiteral("(case when %2 then null else %1 end)").arg(c, number)};
}

QString SqlDialect::storedDateRange(QLatin1StringView column) const
{
    const QString c(column);
    if (m_engine == Sqlite)
        return QStringLiteral("%1>=? and %1<?").arg(c);
    return QStringLiteral("%1>=? and %1<? and %1 !~ %2").arg(c, QLatin1String(numberPattern));
}

QString SqlDialect::dateIndexKey(QLatin1StringView column) const
{
    if (m_engine == Sqlite)
        return QStringLiteral("(%1 || '')").arg(QString(column));
    return QString(column);
}

QString SqlDialect::indexedDateRange(QLatin1StringView column) const
{
    if (m_engine == Postgres)
        return storedDateRange(column);
    // A date text numeric affinity kept as a number never lies within a range of
    // date texts; its text form would not either, but it is not taken for one.
    const QString key = dateIndexKey(column);
    return QStringLiteral("%1>=? and %1<? and typeof(%2)='text'").arg(key, QString(column));
}

QString SqlDialect::orderBy(const QString& key, bool ascending, bool applicantColumn) const
{
    const QString direction = ascending ? QStringLiteral(" asc") : QStringLiteral(" desc");
    if (m_engine == Sqlite)
        return QStringLiteral(" order by ") + key + direction;
    const QString nulls = ascending ? QStringLiteral(" nulls first") : QStringLiteral(" nulls last");
    if (applicantColumn)
        return QStringLiteral(" order by ") + key + direction + nulls + QStringLiteral(", tel") + direction + nulls +
               QStringLiteral(", id") + direction;
    return QStringLiteral(" order by ") + key + direction + nulls + QStringLiteral(", id asc");
}

QString SqlDialect::rankedBy(const QString& key, bool ascending, bool applicantColumn) const
{
    if (m_engine == Postgres)
        return orderBy(key, ascending, applicantColumn).mid(qsizetype(sizeof(" order by ")) - 1);
    const QString direction = ascending ? QStringLiteral(" asc") : QStringLiteral(" desc");
    // The applicant index holds (yps, tel) and then the id, walked in the sort's direction.
    if (applicantColumn)
        return key + direction + QStringLiteral(", tel") + direction + QStringLiteral(", id") + direction;
    return key + direction + QStringLiteral(", id asc");
}

QString SqlDialect::rankedByStoredDate(QLatin1StringView column, bool ascending) const
{
    if (m_engine == Postgres)
        return orderByStoredDate(column, ascending).mid(qsizetype(sizeof(" order by ")) - 1);
    return rankedBy(QString(column), ascending);
}

bool SqlDialect::storesText(QStringView text) const
{
    return m_engine == Sqlite || !text.contains(QChar(0));
}

QString SqlDialect::historyTime(QLatin1StringView column) const
{
    if (m_engine == Sqlite)
        return QString(column);
    return QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS')").arg(QString(column));
}

QString SqlDialect::tableExists() const
{
    if (m_engine == Sqlite)
        return QStringLiteral("select 1 from sqlite_master where type = 'table' and name = ?");
    return QStringLiteral("select 1 from pg_catalog.pg_class where relname = ? and pg_table_is_visible(oid)");
}

SqlDialect::HistoryFields SqlDialect::historyFields(bool legacy) const
{
    if (legacy) {
        return {QStringLiteral(" left join tarsin_history_fields f on f.change = h.id"), QStringLiteral("f.field"),
                QStringLiteral("f.old"), QStringLiteral("f.new")};
    }
    if (m_engine == Sqlite) {
        return {QStringLiteral(" left join json_each(h.fields) f"), QStringLiteral("f.key"),
                QStringLiteral("json_extract(f.value, '$[0]')"), QStringLiteral("json_extract(f.value, '$[1]')")};
    }
    // A database the owner has not started since: its changes' fields are rows.
    return {QStringLiteral(" left join lateral jsonb_each(coalesce(nullif(to_jsonb(h) -> 'fields', 'null'), "
                           "(select jsonb_object_agg(o.field, jsonb_build_array(o.old, o.new)) "
                           "from tarsin_history_fields o where o.change = h.id))) f on true"),
            QStringLiteral("f.key"), QStringLiteral("f.value ->> 0"), QStringLiteral("f.value ->> 1")};
}
