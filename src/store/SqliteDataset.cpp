/*
 * Wraps an engine's rows so that callers can use a record set without checking whether the query
 * produced one. With no rows object, the set is at its end, counts zero records and reads as empty
 * text or 0. Call rewind() or start() first, then moveNext() before each row is read.
 */
#include "store/SqliteDataset.h"

#include "store/StoreEngine.h"

SqliteDataset::SqliteDataset() = default;
SqliteDataset::SqliteDataset(std::unique_ptr<EngineRows> rows) : m_rows(std::move(rows)) {}
SqliteDataset::~SqliteDataset() = default;
SqliteDataset::SqliteDataset(SqliteDataset&& other) noexcept = default;
SqliteDataset& SqliteDataset::operator=(SqliteDataset&& other) noexcept = default;

bool SqliteDataset::rewind()
{
    return m_rows && m_rows->rewind();
}

// False also when there are no rows to run, while failed() stays false then; so this result, not
// failed(), reveals a refused query. With SqliteRows, a statement that matches nothing still
// returns true.
bool SqliteDataset::start()
{
    return m_rows && m_rows->start();
}

// SqliteRows counts by running the whole statement in rewind(); after start() this stays 0 even
// when rows follow.
int SqliteDataset::recordCount() const
{
    return m_rows ? m_rows->recordCount() : 0;
}

bool SqliteDataset::moveNext()
{
    return m_rows && m_rows->moveNext();
}

bool SqliteDataset::atEnd() const
{
    return !m_rows || m_rows->atEnd();
}

bool SqliteDataset::failed() const
{
    return m_rows && m_rows->failed();
}

QString SqliteDataset::readText(QStringView column) const
{
    return textAt(columnIndex(column));
}

qint64 SqliteDataset::readInteger(QStringView column) const
{
    return integerAt(columnIndex(column));
}

// An unknown name gives -1, which SqliteRows reads as empty text or 0.
int SqliteDataset::columnIndex(QStringView column) const
{
    return m_rows ? m_rows->columnIndex(column) : -1;
}

QString SqliteDataset::textAt(int index) const
{
    return m_rows ? m_rows->textAt(index) : QString();
}

// SqliteRows returns a view into SQLite's own memory, so copy it before moving on or closing.
QByteArrayView SqliteDataset::utf8At(int index) const
{
    return m_rows ? m_rows->utf8At(index) : QByteArrayView();
}

qint64 SqliteDataset::integerAt(int index) const
{
    return m_rows ? m_rows->integerAt(index) : 0;
}

QStringList SqliteDataset::columnNames() const
{
    return m_rows ? m_rows->columnNames() : QStringList();
}

void SqliteDataset::close()
{
    // The engine's rows go at once: a statement left open would hold a read lock.
    m_rows.reset();
}
