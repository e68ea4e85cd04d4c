/*
 * Paces refreshes with one wanted flag, one running flag and two timestamps.
 */
#include "browser/RefreshPacer.h"

void RefreshPacer::noticeArrived(qint64 now)
{
    if (m_wanted)
        return;  // already waiting: the later notice rides along
    m_wanted = true;
    m_firstNotice = now;
}

qint64 RefreshPacer::dueAt() const
{
    const qint64 settled = m_firstNotice + m_settle;
    // With the defaults, a start at 5000 and a notice at 5200 give max(5300, 6000) = 6000.
    return m_started ? qMax(settled, m_lastStart + m_gap) : settled;
}

qint64 RefreshPacer::dueIn(qint64 now) const
{
    if (!m_wanted || m_running)
        return -1;
    return qMax<qint64>(0, dueAt() - now);
}

bool RefreshPacer::takeDue(qint64 now)
{
    if (!m_wanted || m_running || now < dueAt())
        return false;
    // Cleared at the start, so a notice during the run asks for another.
    m_wanted = false;
    m_running = true;
    m_started = true;
    m_lastStart = now;
    return true;
}
