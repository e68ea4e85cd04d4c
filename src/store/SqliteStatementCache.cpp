#include "store/SqliteStatementCache.h"

#include <sqlite3.h>

#include <QMutexLocker>

SqliteStatementCache::~SqliteStatementCache()
{
    clear();
}

sqlite3_stmt* SqliteStatementCache::take(const QString& sql)
{
    QMutexLocker lock(&m_lock);
    for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
        if (it->first == sql) {
            sqlite3_stmt* stmt = it->second;
            m_kept.erase(std::next(it).base());
            return stmt;
        }
    }
    return nullptr;
}

void SqliteStatementCache::giveBack(const QString& sql, sqlite3_stmt* stmt)
{
    if (!stmt)
        return;
    // Reset ends its read of the file; the bound values (copies of long texts,
    // perhaps) are let go.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    sqlite3_stmt* dropped = stmt;
    {
        QMutexLocker lock(&m_lock);
        bool held = false;
        for (const auto& kept : m_kept)
            held = held || kept.first == sql;
        if (!held) {
            dropped = nullptr;
            if (m_kept.size() >= capacity) {
                dropped = m_kept.front().second;
                m_kept.erase(m_kept.begin());
            }
            m_kept.emplace_back(sql, stmt);
        }
    }
    sqlite3_finalize(dropped);
}

void SqliteStatementCache::clear()
{
    std::vector<std::pair<QString, sqlite3_stmt*>> kept;
    {
        QMutexLocker lock(&m_lock);
        kept.swap(m_kept);
    }
    for (const auto& entry : kept)
        sqlite3_finalize(entry.second);
}
