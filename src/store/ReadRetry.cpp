#include "store/ReadRetry.h"

#include <QDeadlineTimer>

#include <algorithm>

bool ReadRetry::ask()
{
    return !m_queued.exchange(true);
}

bool ReadRetry::pause()
{
    QMutexLocker lock(&m_lock);
    const QDeadlineTimer until(m_milliseconds);
    m_milliseconds = std::min(m_milliseconds * 2, lastMilliseconds);
    while (!m_stopped && m_wake.wait(&m_lock, until)) {
    }
    // Cleared after the pause: reads failing meanwhile are covered by this retry.
    m_queued.store(false);
    return !m_stopped;
}

void ReadRetry::succeeded()
{
    QMutexLocker lock(&m_lock);
    m_milliseconds = firstMilliseconds;
}

void ReadRetry::resume()
{
    QMutexLocker lock(&m_lock);
    m_stopped = false;
}

void ReadRetry::stop()
{
    QMutexLocker lock(&m_lock);
    m_stopped = true;
    m_wake.wakeAll();
}
