#include "store/SqlDialect.h"

namespace {

// The date forms SQLite's date functions read, as far as stored texts use them:
// a day, optionally followed by a time of day to the minute, second or fraction,
// and a zone. Anything else is no date on either engine.
constexpr char postgresDatePattern[] =
    "'^[0-9]{4}-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])"
    "([ T]([01][0-9]|2[0-3]):[0-5][0-9](:[0-5][0-9](\\.[0-9]+)?)?)?(Z|[+-][0-9]{2}:[0-9]{2})?$'";

// The day a stored text names, as SQLite reads it: an overflowing day of the
// month (the 30th of February) runs on into the next month.
QString postgresDay(QLatin1StringView column)
{
    const QString c = QString(column);
    return QStringLiteral("(make_date(substr(%1,1,4)::int, substr(%1,6,2)::int, 1) + (substr(%1,9,2)::int - 1))")
        .arg(c);
}

QString whenDate(QLatin1StringView column, const QString& value)
{
    return QStringLiteral("(case when %1 ~ %2 then %3 end)")
        .arg(QString(column), QLatin1String(postgresDatePattern), value);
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
    if (m_engine == Sqlite)
        return QStringLiteral("strftime('%m',%1)").arg(QString(column));
    return whenDate(column, QStringLiteral("to_char(%1, 'MM')").arg(postgresDay(column)));
}

QString SqlDialect::weekdayOf(QLatin1StringView column) const
{
    if (m_engine == Sqlite)
        return QStringLiteral("strftime('%w',%1)").arg(QString(column));
    return whenDate(column, QStringLiteral("extract(dow from %1)::int::text").arg(postgresDay(column)));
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
