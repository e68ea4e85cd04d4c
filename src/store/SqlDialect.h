#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>

// The few statement pieces the two engines spell differently. Everything else
// is written once and runs on both; these pieces make both engines give the
// same rows in the same order for the same command.
class SqlDialect {
public:
    enum Engine { Sqlite, Postgres };

    static const SqlDialect& sqlite();
    static const SqlDialect& postgres();

    Engine engine() const { return m_engine; }

    // A condition matching the column against one bound pattern as SQLite's LIKE
    // does: ASCII letters without regard to case, % and _ as wildcards, no
    // escape character. Holds one placeholder.
    QString caseBlindLike(QLatin1StringView column) const;
    // The month ("01".."12") and weekday ("0" for Sunday .. "6") of a stored date
    // text, NULL where the text names no date.
    QString monthOf(QLatin1StringView column) const;
    QString weekdayOf(QLatin1StringView column) const;

    // " order by <key> asc|desc" for the list. SQLite walks the applicant index for
    // the applicant column and sorts every other key stably in id order; the
    // server is told that same order outright, NULLs lowest as in SQLite.
    QString orderBy(const QString& key, bool ascending, bool applicantColumn = false) const;
    // The order orderBy gives, as an order-by list (no "order by") that ranks any
    // few records alike: SQLite's ties, which come from the walk of the whole
    // table or of the applicant index, spelled out as the ids it walks them in.
    QString rankedBy(const QString& key, bool ascending, bool applicantColumn = false) const;

    // The date column keeps what SQLite's numeric affinity makes of a text: one
    // that reads as a number is stored as that number, which sorts after NULL and
    // before every text and is never within a range of date texts. The server
    // keeps every text as written, so it is told those rules outright.
    // " order by <column> asc|desc" for the date column of the list.
    QString orderByStoredDate(QLatin1StringView column, bool ascending) const;
    // The keys of that order, first to last, each sorted in the order's direction.
    QStringList storedDateKeys(QLatin1StringView column) const;
    // Its order as rankedBy gives orderBy's.
    QString rankedByStoredDate(QLatin1StringView column, bool ascending) const;
    // The column at least the first bound date text and less than the second.
    QString storedDateRange(QLatin1StringView column) const;
    // The same records of the date column by one range of the date index. On
    // SQLite that index is one on the date's text, which only this condition
    // names: an index on the column itself would be walked by the list's own
    // statements too, and hand rows of equal sort keys to its sorter in date
    // order instead of id order.
    QString indexedDateRange(QLatin1StringView column) const;
    // What the date index is built on.
    QString dateIndexKey(QLatin1StringView column) const;

    // Whether a text can be stored as it is: the server takes no zero character
    // in a text, so a statement binding one fails.
    bool storesText(QStringView text) const;

    // A moment of the records' history as "yyyy-MM-dd HH:mm:ss": the file keeps
    // that text, the server a timestamp on its own clock, told in its zone.
    QString historyTime(QLatin1StringView column) const;
    // One row when the table bound by name is there: the file makes its
    // history tables only at the first change it records.
    QString tableExists() const;

    // The fields of a change h (a row of tarsin_history, its fields column one
    // JSON object of [old, new] per column name), one row each: join follows
    // "from tarsin_history h" (a change without fields gets one row of NULLs),
    // field, old and now are what to select. Each old and new value comes back
    // as it was stored. legacy reads the rows of tarsin_history_fields instead,
    // where older programs kept them (the server reads both: a change that
    // older SQL recorded has no fields column to read).
    struct HistoryFields {
        QString join;
        QString field;
        QString old;
        QString now;
    };
    HistoryFields historyFields(bool legacy = false) const;

private:
    explicit constexpr SqlDialect(Engine engine) : m_engine(engine) {}
    Engine m_engine;
};
