#include "store/PgRows.h"

#include <libpq-fe.h>

#include <utility>

#include "common/AsciiCase.h"

PgRows::PgRows(pg_result* result) : m_result(result)
{
    if (!result)
        return;
    const int columns = PQnfields(result);
    m_columnNames.reserve(columns);
    for (int i = 0; i < columns; ++i)
        m_columnNames.append(QString::fromUtf8(PQfname(result, i)));
    m_rows = PQntuples(result);
}

PgRows::PgRows(pg_result* firstChunk, int chunkRows, Fetch next, std::function<void()> done)
    : PgRows(firstChunk)
{
    m_chunkRows = chunkRows;
    m_next = std::move(next);
    m_done = std::move(done);
}

std::unique_ptr<PgRows> PgRows::failedStatement()
{
    auto rows = std::unique_ptr<PgRows>(new PgRows(nullptr));
    rows->m_failed = true;
    return rows;
}

PgRows::~PgRows()
{
    close();
}

bool PgRows::rewind()
{
    // A cursor's rows are not counted before they are read; a failed
    // statement's failure stays.
    if (!m_result || m_chunkRows > 0)
        return false;
    m_count = m_rows;
    m_row = -1;
    m_atEnd = m_rows == 0;
    return true;
}

bool PgRows::start()
{
    if (!m_result)
        return false;
    m_count = 0;
    m_row = -1;
    m_atEnd = m_rows == 0;
    return true;
}

bool PgRows::moveNext()
{
    if (!m_result || m_row >= m_rows) {
        m_atEnd = true;
        return false;
    }
    ++m_row;
    // Past a full chunk of a cursor, the next chunk; a shorter one was its last.
    if (m_row >= m_rows && m_chunkRows > 0 && m_rows == m_chunkRows) {
        // With chunks of 100, 250 rows come as 100, 100 and 50, and the short one ends the walk;
        // 200 rows need a third, empty chunk to end it. A null chunk sets m_failed and leaves no
        // rows, so the walk ends there too.
        pg_result* chunk = m_next();
        PQclear(m_result);
        m_result = chunk;
        m_failed = !chunk;
        m_rows = chunk ? PQntuples(chunk) : 0;
        m_row = 0;
    }
    m_atEnd = m_row >= m_rows;
    return !m_atEnd;
}

bool PgRows::onRow(int index) const
{
    return m_result && m_row >= 0 && m_row < m_rows && index >= 0 && index < m_columnNames.size();
}

int PgRows::columnIndex(QStringView column) const
{
    for (int i = 0; i < m_columnNames.size(); ++i) {
        if (AsciiCase::sameName(m_columnNames.at(i), column))
            return i;
    }
    return -1;
}

QString PgRows::textAt(int index) const
{
    if (!onRow(index) || PQgetisnull(m_result, m_row, index))
        return {};
    return QString::fromUtf8(PQgetvalue(m_result, m_row, index), PQgetlength(m_result, m_row, index));
}

QByteArrayView PgRows::utf8At(int index) const
{
    if (!onRow(index) || PQgetisnull(m_result, m_row, index))
        return {};
    // Points into the result itself, so it holds only until moveNext() swaps the chunk or close()
    // clears it.
    return QByteArrayView(PQgetvalue(m_result, m_row, index), PQgetlength(m_result, m_row, index));
}

qint64 PgRows::integerAt(int index) const
{
    // Results come as text; a value that is no whole number reads 0, as SQLite
    // reads a text that does not start with digits.
    const QByteArrayView text = utf8At(index);
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

void PgRows::close()
{
    if (m_result)
        PQclear(m_result);
    m_result = nullptr;
    m_columnNames.clear();
    m_rows = 0;
    m_count = 0;
    m_row = -1;
    m_atEnd = true;
    // Emptied before the call, so the destructor's close() after an explicit one does not run it
    // again.
    if (m_done)
        std::exchange(m_done, {})();
}
