/*
 * Copies the records of a SQLite file into an empty PostgreSQL table inside one transaction, so
 * either the whole file arrives or nothing does. After locking the table and finding it empty, run
 * streams the rows in id order into multi-row inserts. The two callbacks run inside that
 * transaction, before and after the rows, and false from either one undoes everything. The outcome
 * says how it ended; the members reset at the start of each run hold the details.
 */
#include "store/PgFileCopy.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringList>
#include <QVariantList>

#include "store/RecordStore.h"

namespace {

// Must match both the names in columns and the placeholders of one row in insertStatement.
constexpr int columnCount = 10;
// Position of yps in columns, counted from 0.
constexpr int applicantColumn = 4;
const QString columns = QStringLiteral("id, addtime, zt, yys, yps, tel, msr, yndg, bs, yngs");

// rows must be at least 1, since an empty value list is not valid SQL. For 2 rows the statement
// takes 20 values, record after record.
QString insertStatement(int rows)
{
    const QString row = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    QStringList values;
    for (int i = 0; i < rows; ++i)
        values.append(row);
    return QStringLiteral("insert into main_qvzt_com (%1) values %2").arg(columns, values.join(QStringLiteral(", ")));
}

// The value as the program reads it from the file: text for everything but NULL.
QVariant storedValue(sqlite3_stmt* stmt, int column)
{
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    // The length is asked for after the text, because fetching the text may convert the value.
    // Passing it keeps characters behind an embedded zero, which run looks for.
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
}

}  // namespace

bool PgFileCopy::canCopyInto(const RecordStore& team)
{
    return team.isOpen() && team.dialect().engine() == SqlDialect::Postgres;
}

PgFileCopy::Outcome PgFileCopy::run(const QString& sourcePath, const std::function<bool()>& beforeCopy,
                                    const std::function<bool()>& afterCopy)
{
    m_records = 0;
    m_lastError.clear();
    m_zeroRecord = {};

    // Read only: the recruiter's file must come out of this exactly as it was.
    sqlite3* source = nullptr;
    // Guards run in reverse order, so the statement is finalized before its connection closes.
    // Both calls accept null.
    auto closeSource = qScopeGuard([&source] { sqlite3_close_v2(source); });
    sqlite3_stmt* select = nullptr;
    auto finalize = qScopeGuard([&select] { sqlite3_finalize(select); });
    const QFileInfo sourceFile(sourcePath);
    if (!sourceFile.isFile() ||
        sqlite3_open_v2(QFile::encodeName(sourceFile.absoluteFilePath()).constData(), &source, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK ||
        sqlite3_exec(source, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(source, QStringLiteral("SELECT %1 FROM main_qvzt_com ORDER BY id").arg(columns).toUtf8(), -1,
                           &select, nullptr) != SQLITE_OK) {
        // source is still null when the path is no regular file; the message is then empty.
        m_lastError = source ? QString::fromUtf8(sqlite3_errmsg(source)) : QString();
        return Outcome::SourceUnreadable;
    }

    Outcome outcome = Outcome::Failed;
    // PostgreSQL accepts at most 65535 bound values per statement, so with 10 columns m_batchRows
    // may not exceed 6553.
    const QString fullBatch = insertStatement(m_batchRows);
    const bool ok = canCopyInto(m_team) && m_team.transaction([&] {
        // Clients that start meanwhile may read, but none may add a record until
        // the copy is committed or gone.
        if (!m_team.execute(QStringLiteral("lock table main_qvzt_com in share row exclusive mode")))
            return false;
        StoreRows present = m_team.query(QStringLiteral("select count(*) as n from main_qvzt_com"));
        if (!present.start() || !present.moveNext())
            return false;
        if (present.readInteger(u"n") > 0) {
            // Here the count is of records already in the table, not of copied ones.
            m_records = present.readInteger(u"n");
            outcome = Outcome::TargetHoldsRecords;
            return false;
        }
        present.close();
        if (!beforeCopy())
            return false;

        QVariantList values;
        qint64 copied = 0;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
            values.append(sqlite3_column_int64(select, 0));
            for (int column = 1; column < columnCount; ++column) {
                values.append(storedValue(select, column));
                // Refused on its way to the server, which would fail the whole copy
                // without a word of where.
                if (values.constLast().toString().contains(QChar(0))) {
                    m_zeroRecord = {sqlite3_column_int64(select, 0),
                                    storedValue(select, applicantColumn).toString().remove(QChar(0)),
                                    QString::fromUtf8(sqlite3_column_name(select, column))};
                    outcome = Outcome::ZeroInRecord;
                    return false;
                }
            }
            ++copied;
            // With m_batchRows at 100, 250 records go out as two full batches here and one of 50
            // after the loop.
            if (values.size() == m_batchRows * columnCount) {
                if (!m_team.execute(fullBatch, values))
                    return false;
                values.clear();
            }
        }
        // The loop also ends on a read error; stopping here keeps a partly read file from being
        // committed.
        if (rc != SQLITE_DONE) {
            m_lastError = QString::fromUtf8(sqlite3_errmsg(source));
            return false;
        }
        if (!values.isEmpty() && !m_team.execute(insertStatement(int(values.size() / columnCount)), values))
            return false;
        // The next record added gets the id after the highest copied (1 when none was).
        if (!m_team.execute(QStringLiteral("select setval(pg_get_serial_sequence('main_qvzt_com', 'id'), "
                                           "greatest(coalesce(max(id), 0), 1), coalesce(max(id), 0) >= 1) "
                                           "from main_qvzt_com")))
            return false;
        if (!afterCopy())
            return false;
        m_records = copied;
        return true;
    });
    if (ok)
        return Outcome::Copied;
    if (outcome == Outcome::Failed) {
        // The commit can fail after the body has set the count.
        m_records = 0;
        if (m_lastError.isEmpty())
            m_lastError = m_team.lastError();
    }
    return outcome;
}
