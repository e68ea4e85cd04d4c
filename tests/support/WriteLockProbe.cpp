#include "WriteLockProbe.h"

#include <sqlite3.h>

#include <QMutexLocker>
#include <thread>

#include "StoreAccess.h"
#include "store/RecordWriteLock.h"
#include "store/RecordStore.h"

WriteLockProbe::WriteLockProbe(RecordStore& db, const QStringList& fragments) : m_db(db), m_fragments(fragments)
{
    sqlite3_trace_v2(StoreAccess::fileHandle(m_db), SQLITE_TRACE_STMT, &WriteLockProbe::onTrace, this);
}

WriteLockProbe::~WriteLockProbe()
{
    // A store closed before the probe ends has no connection left to unhook.
    if (StoreAccess::fileHandle(m_db))
        sqlite3_trace_v2(StoreAccess::fileHandle(m_db), 0, nullptr, nullptr);
}

QStringList WriteLockProbe::started() const
{
    QMutexLocker lock(&m_guard);
    return m_started;
}

QStringList WriteLockProbe::startedUnlocked() const
{
    QMutexLocker lock(&m_guard);
    return m_unlocked;
}

int WriteLockProbe::onTrace(unsigned type, void* context, void* statement, void* text)
{
    if (type != SQLITE_TRACE_STMT)
        return 0;
    // A trigger's part of a running statement ("-- name") starts nothing new.
    if (text && qstrncmp(static_cast<const char*>(text), "--", 2) == 0)
        return 0;
    auto* probe = static_cast<WriteLockProbe*>(context);
    const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
    bool watched = false;
    for (const QString& fragment : probe->m_fragments)
        watched = watched || sql.contains(fragment);
    if (!watched)
        return 0;

    // Asked from another thread: a mutex that the running writer holds is never
    // free to it, while a thread asking its own mutex would get no sound answer.
    bool free = false;
    std::thread asker([&free] {
        free = RecordWriteLock::mutex().tryLock();
        if (free)
            RecordWriteLock::mutex().unlock();
    });
    asker.join();

    QMutexLocker lock(&probe->m_guard);
    probe->m_started.append(sql);
    if (free)
        probe->m_unlocked.append(sql);
    return 0;
}
