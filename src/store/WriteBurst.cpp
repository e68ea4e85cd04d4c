#include "store/WriteBurst.h"

#include <QThread>
#include <chrono>

void WriteBurst::note()
{
    m_lastWrite.store(steadyNanoseconds(), std::memory_order_relaxed);
}

void WriteBurst::stop()
{
    m_stopped.store(true);
}

void WriteBurst::waitForPause() const
{
    const qint64 start = steadyNanoseconds();
    while (!m_stopped.load()) {
        const qint64 now = steadyNanoseconds();
        const qint64 quiet = (now - m_lastWrite.load(std::memory_order_relaxed)) / 1000000;
        if (quiet >= quietMilliseconds || (now - start) / 1000000 >= maxWaitMilliseconds)
            return;
        QThread::msleep(unsigned(quietMilliseconds - qMax<qint64>(quiet, 0)));
    }
}

qint64 WriteBurst::steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
