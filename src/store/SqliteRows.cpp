#include "store/SqliteRows.h"

#include <sqlite3.h>

#include "common/AsciiCase.h"

SqliteRows::SqliteRows(sqlite3_stmt* stmt, Release release) : m_stmt(stmt), m_release(std::move(release))
{
    // Names are read once here so that reading by name in a walk costs no
    // conversion per call.
    const int columns = sqlite3_column_count(stmt);
    m_columnNames.reserve(columns);
    for (int i = 0; i < columns; ++i)
        m_columnNames.append(QString::fromUtf8(sqlite3_column_name(stmt, i)));
}

SqliteRows::~SqliteRows()
{
    close();
}

bool SqliteRows::rewind()
{
    m_firstRowWaiting = false;
    m_count = 0;
    m_atEnd = true;
    m_onRow = false;
    m_exhausted = false;
    m_failed = false;
    if (!m_stmt)
        return false;

    sqlite3_reset(m_stmt);
    int rows = 0;
    int rc;
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW)
        ++rows;
    // Leaves the statement before its first row and holding no read lock.
    sqlite3_reset(m_stmt);
    if (rc != SQLITE_DONE) {
        m_failed = true;
        return false;
    }

    m_count = rows;
    m_atEnd = rows == 0;
    return true;
}

bool SqliteRows::start()
{
    m_count = 0;
    m_atEnd = true;
    m_onRow = false;
    m_exhausted = false;
    m_firstRowWaiting = false;
    m_failed = false;
    if (!m_stmt)
        return false;

    sqlite3_reset(m_stmt);
    // Stepping once tells whether the statement runs; keeping that row spares a
    // second run of the whole statement (a sort over every row, say).
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_firstRowWaiting = true;
        m_atEnd = false;
        return true;
    }
    if (rc == SQLITE_DONE) {
        m_exhausted = true;
        return true;
    }
    sqlite3_reset(m_stmt);
    m_failed = true;
    return false;
}

bool SqliteRows::moveNext()
{
    if (m_firstRowWaiting) {
        m_firstRowWaiting = false;
        m_onRow = true;
        m_atEnd = false;
        return true;
    }
    // Once the rows ran out, stepping again would start the statement over.
    if (!m_stmt || m_exhausted) {
        m_onRow = false;
        m_atEnd = true;
        return false;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_onRow = true;
        m_atEnd = false;
        return true;
    }
    // The end of the rows and an engine error both end the walk; only the error
    // is remembered, so a partial walk is never taken for a whole one.
    m_failed = rc != SQLITE_DONE;
    m_onRow = false;
    m_atEnd = true;
    m_exhausted = true;
    return false;
}

int SqliteRows::columnIndex(QStringView column) const
{
    for (int i = 0; i < m_columnNames.size(); ++i) {
        if (AsciiCase::sameName(m_columnNames.at(i), column))
            return i;
    }
    return -1;
}

QString SqliteRows::textAt(int index) const
{
    if (!m_onRow || index < 0 || index >= m_columnNames.size())
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
    if (!text)
        return {};  // NULL
    return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, index));
}

QByteArrayView SqliteRows::utf8At(int index) const
{
    if (!m_onRow || index < 0 || index >= m_columnNames.size())
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
    if (!text)
        return {};  // NULL
    return QByteArrayView(text, sqlite3_column_bytes(m_stmt, index));
}

qint64 SqliteRows::integerAt(int index) const
{
    if (!m_onRow || index < 0 || index >= m_columnNames.size())
        return 0;
    return sqlite3_column_int64(m_stmt, index);
}

QStringList SqliteRows::columnNames() const
{
    return m_columnNames;
}

void SqliteRows::close()
{
    if (m_stmt && m_release)
        m_release(m_stmt);
    else if (m_stmt)
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_release = {};
    m_columnNames.clear();
    m_count = 0;
    m_atEnd = true;
    m_onRow = false;
    m_firstRowWaiting = false;
    m_exhausted = false;
    m_failed = false;
}
