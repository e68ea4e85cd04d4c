/*
 * Runs a callback on a thread of its own whenever the idle time, which used() restarts without the
 * lock, reaches the set interval, until stop() wakes and joins that thread.
 */
#include "store/PgIdleClose.h"

#include <chrono>

void PgIdleClose::start(int milliseconds, std::function<void()> closeIfIdle)
{
    stop();
    if (milliseconds <= 0)
        return;
    m_milliseconds = milliseconds;
    m_closeIfIdle = std::move(closeIfIdle);
    m_stopping = false;
    used();
    m_thread = std::thread([this] { watch(); });
}

void PgIdleClose::stop()
{
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_milliseconds = 0;
}

void PgIdleClose::watch()
{
    std::unique_lock lock(m_lock);
    while (!m_stopping) {
        const qint64 left = m_milliseconds - idleMilliseconds();
        if (left > 0) {
            m_wake.wait_for(lock, std::chrono::milliseconds(left));
            continue;
        }
        // Unlocked during the callback, so stop() can set m_stopping meanwhile; its join still
        // waits for the callback to return.
        lock.unlock();
        m_closeIfIdle();
        lock.lock();
        // Closed, or busy after all: look again a whole interval later.
        if (!m_stopping)
            m_wake.wait_for(lock, std::chrono::milliseconds(m_milliseconds));
    }
}
