/*
 * Walks one libpq result held in memory, using a row number that starts before the first row.
 * Reads by name look up the column and go on to the reads by index, which check the position
 * through onRow(), so a bad row or column reads as empty or 0. The object owns the result: close()
 * frees it, and moves hand it over.
 */
#include "store/PgDataset.h"

#include <libpq-fe.h>

#include <utility>

#include "store/AsciiCase.h"

// Takes ownership of the result. atEnd() stays true until rewind(), start() or moveNext() is
// called, even when there are rows.
PgDataset::PgDataset(pg_result* result) : m_result(result)
{
    const int columns = PQnfields(result);
    m_columnNames.reserve(columns);
    for (int i = 0; i < columns; ++i)
        m_columnNames.append(QString::fromUtf8(PQfname(result, i)));
    m_rows = PQntuples(result);
}

PgDataset::~PgDataset()
{
    close();
}

// The source is left as a closed set, so its destructor frees nothing.
PgDataset::PgDataset(PgDataset&& other) noexcept
    : m_result(std::exchange(other.m_result, nullptr)),
      m_columnNames(std::exchange(other.m_columnNames, {})),
      m_rows(std::exchange(other.m_rows, 0)),
      m_count(std::exchange(other.m_count, 0)),
      m_row(std::exchange(other.m_row, -1)),
      m_atEnd(std::exchange(other.m_atEnd, true))
{
}

PgDataset& PgDataset::operator=(PgDataset&& other) noexcept
{
    if (this != &other) {
        close();
        m_result = std::exchange(other.m_result, nullptr);
        m_columnNames = std::exchange(other.m_columnNames, {});
        m_rows = std::exchange(other.m_rows, 0);
        m_count = std::exchange(other.m_count, 0);
        m_row = std::exchange(other.m_row, -1);
        m_atEnd = std::exchange(other.m_atEnd, true);
    }
    return *this;
}

bool PgDataset::rewind()
{
    if (!m_result)
        return false;
    m_count = m_rows;
    m_row = -1;
    m_atEnd = m_rows == 0;
    return true;
}

bool PgDataset::start()
{
    if (!m_result)
        return false;
    // Unlike rewind(), leaves the count at 0: with three rows, recordCount() gives 3 after
    // rewind() and 0 here.
    m_count = 0;
    m_row = -1;
    m_atEnd = m_rows == 0;
    return true;
}

bool PgDataset::moveNext()
{
    // m_row stops at m_rows: with two rows the calls give true, true, false, and further ones stay
    // false.
    if (!m_result || m_row >= m_rows) {
        m_atEnd = true;
        return false;
    }
    ++m_row;
    m_atEnd = m_row >= m_rows;
    return !m_atEnd;
}

bool PgDataset::onRow(int index) const
{
    return m_result && m_row >= 0 && m_row < m_rows && index >= 0 && index < m_columnNames.size();
}

int PgDataset::columnIndex(QStringView column) const
{
    for (int i = 0; i < m_columnNames.size(); ++i) {
        if (AsciiCase::sameName(m_columnNames.at(i), column))
            return i;
    }
    // Fails the range check in onRow(), so an unknown name reads as empty.
    return -1;
}

QString PgDataset::textAt(int index) const
{
    if (!onRow(index) || PQgetisnull(m_result, m_row, index))
        return {};
    return QString::fromUtf8(PQgetvalue(m_result, m_row, index), PQgetlength(m_result, m_row, index));
}

QByteArrayView PgDataset::utf8At(int index) const
{
    if (!onRow(index) || PQgetisnull(m_result, m_row, index))
        return {};
    // Points into the result's own memory, so it must not be used after the result is freed.
    return QByteArrayView(PQgetvalue(m_result, m_row, index), PQgetlength(m_result, m_row, index));
}

qint64 PgDataset::integerAt(int index) const
{
    // Results come as text; a value that is no whole number reads 0, as SQLite
    // reads a text that does not start with digits.
    const QByteArrayView text = utf8At(index);
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // NULL and numbers beyond 64 bits also give 0.
    return ok ? value : 0;
}

QString PgDataset::readText(QStringView column) const
{
    return textAt(columnIndex(column));
}

qint64 PgDataset::readInteger(QStringView column) const
{
    return integerAt(columnIndex(column));
}

void PgDataset::close()
{
    if (m_result)
        PQclear(m_result);
    m_result = nullptr;
    m_columnNames.clear();
    m_rows = 0;
    m_count = 0;
    m_row = -1;
    m_atEnd = true;
}
