/*
 * Passes each call on to the engine's rows and supplies the empty answer itself when it holds
 * none, so callers need no null check of their own.
 */
#include "store/StoreRows.h"

#include "store/StoreEngine.h"

// The special members are defined here because unique_ptr needs the complete EngineRows to delete
// it, and the header only declares that type.
StoreRows::StoreRows() = default;
StoreRows::StoreRows(std::unique_ptr<EngineRows> rows) : m_rows(std::move(rows)) {}
StoreRows::~StoreRows() = default;
StoreRows::StoreRows(StoreRows&& other) noexcept = default;
StoreRows& StoreRows::operator=(StoreRows&& other) noexcept = default;

bool StoreRows::rewind()
{
    return m_rows && m_rows->rewind();
}

bool StoreRows::start()
{
    return m_rows && m_rows->start();
}

int StoreRows::recordCount() const
{
    return m_rows ? m_rows->recordCount() : 0;
}

bool StoreRows::moveNext()
{
    return m_rows && m_rows->moveNext();
}

bool StoreRows::atEnd() const
{
    return !m_rows || m_rows->atEnd();
}

bool StoreRows::failed() const
{
    // False without engine rows: a set that never had any shows it by start() or rewind()
    // returning false.
    return m_rows && m_rows->failed();
}

QString StoreRows::readText(QStringView column) const
{
    // The name is looked up on each call; an unknown one becomes -1, which reads as empty.
    return textAt(columnIndex(column));
}

qint64 StoreRows::readInteger(QStringView column) const
{
    return integerAt(columnIndex(column));
}

int StoreRows::columnIndex(QStringView column) const
{
    return m_rows ? m_rows->columnIndex(column) : -1;
}

QString StoreRows::textAt(int index) const
{
    return m_rows ? m_rows->textAt(index) : QString();
}

QByteArrayView StoreRows::utf8At(int index) const
{
    return m_rows ? m_rows->utf8At(index) : QByteArrayView();
}

qint64 StoreRows::integerAt(int index) const
{
    return m_rows ? m_rows->integerAt(index) : 0;
}

QStringList StoreRows::columnNames() const
{
    return m_rows ? m_rows->columnNames() : QStringList();
}

void StoreRows::close()
{
    // The engine's rows go at once: a statement left open would hold a read lock.
    m_rows.reset();
}
