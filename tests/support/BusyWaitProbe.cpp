/*
 * Puts a copy of SQLite's default VFS in its place, with a sleep that counts the call, wakes the
 * waiting test and then sleeps for real.
 */
#include "BusyWaitProbe.h"

namespace {

BusyWaitProbe* current = nullptr;

}  // namespace

BusyWaitProbe::BusyWaitProbe()
{
    m_real = sqlite3_vfs_find(nullptr);
    m_vfs = *m_real;
    m_vfs.zName = "busy_wait_probe";
    m_vfs.xSleep = &BusyWaitProbe::onSleep;
    // Set before registering, as the static onSleep finds its object only through this pointer.
    current = this;
    sqlite3_vfs_register(&m_vfs, 1);
}

BusyWaitProbe::~BusyWaitProbe()
{
    sqlite3_vfs_unregister(&m_vfs);
    sqlite3_vfs_register(m_real, 1);
    current = nullptr;
}

bool BusyWaitProbe::waitForWaiter(int timeoutMs)
{
    return m_slept.tryAcquire(1, timeoutMs);
}

int BusyWaitProbe::onSleep(sqlite3_vfs*, int microseconds)
{
    BusyWaitProbe* probe = current;
    // fetch_add gives the old count, so only the first sleep releases the semaphore.
    if (probe && probe->m_sleeps.fetch_add(1) == 0)
        probe->m_slept.release();
    return probe ? probe->m_real->xSleep(probe->m_real, microseconds) : 0;
}
