#include "HeldWriteLock.h"

#include <sqlite3.h>

#include "StoreAccess.h"
#include "store/RecordStore.h"

HeldWriteLock::HeldWriteLock(const QString& path)
{
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_other, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return;
    m_held = sqlite3_exec(m_other, "begin immediate", nullptr, nullptr, nullptr) == SQLITE_OK;
}

HeldWriteLock::~HeldWriteLock()
{
    if (m_watched && StoreAccess::fileHandle(*m_watched))
        sqlite3_trace_v2(StoreAccess::fileHandle(*m_watched), 0, nullptr, nullptr);
    release();
    sqlite3_close_v2(m_other);
}

void HeldWriteLock::releaseAt(RecordStore& db, const QString& fragment, int n)
{
    m_watched = &db;
    m_fragment = fragment;
    m_releaseAt = n;
    sqlite3_trace_v2(StoreAccess::fileHandle(db), SQLITE_TRACE_STMT, &HeldWriteLock::onTrace, this);
}

void HeldWriteLock::release()
{
    if (m_held.exchange(false))
        sqlite3_exec(m_other, "rollback", nullptr, nullptr, nullptr);
}

int HeldWriteLock::onTrace(unsigned type, void* context, void* statement, void*)
{
    auto* lock = static_cast<HeldWriteLock*>(context);
    if (type != SQLITE_TRACE_STMT ||
        !QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))).contains(lock->m_fragment))
        return 0;
    // Called as the statement begins, on the thread running it, before it
    // takes any lock of the file.
    if (++lock->m_started == lock->m_releaseAt)
        lock->release();
    return 0;
}
