/*
 * Lends prepared statements out by moving them from a small mutex-guarded list to the caller and
 * back, so a statement on loan is not in the list. The lock covers only the list; resetting and
 * finalizing happen outside it.
 */
#include "store/SqliteStatementCache.h"

#include <sqlite3.h>

#include <QMutexLocker>

SqliteStatementCache::~SqliteStatementCache()
{
    clear();
}

sqlite3_stmt* SqliteStatementCache::take(const QByteArray& sql)
{
    QMutexLocker lock(&m_lock);
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
        if (it->first == sql) {
            sqlite3_stmt* stmt = it->second;
            m_kept.erase(it);
            return stmt;
        }
    }
    return nullptr;
}

void SqliteStatementCache::giveBack(const QByteArray& sql, sqlite3_stmt* stmt)
{
    if (!stmt)
        return;
    // Reset ends its read of the file; the bound values (copies of long texts,
    // perhaps) are let go.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    {
        QMutexLocker lock(&m_lock);
        bool held = m_kept.size() >= capacity;
        // Two borrowers of one text can each return a statement, since the second take found none;
        // the later one is finalized below.
        for (const auto& kept : m_kept)
            held = held || kept.first == sql;
        if (!held) {
            m_kept.emplace_back(sql, stmt);
            return;
        }
    }
    sqlite3_finalize(stmt);
}

void SqliteStatementCache::clear()
{
    // Swapped out first, so finalizing does not keep other threads waiting for the lock.
    std::vector<std::pair<QByteArray, sqlite3_stmt*>> kept;
    {
        QMutexLocker lock(&m_lock);
        kept.swap(m_kept);
    }
    for (const auto& entry : kept)
        sqlite3_finalize(entry.second);
}
