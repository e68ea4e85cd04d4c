#pragma once

#include <QtGlobal>

// When colleagues' writes lead to a list refresh. The first notice after a quiet
// spell waits a moment for the rest of its burst; refreshes start at least a gap
// apart; notices that arrive while a refresh runs give exactly one more after it.
// So a burst of a thousand rows gives one or two refreshes, not a thousand.
// Times are milliseconds on any steady clock; the caller owns the timer and asks
// again when told to.
class RefreshPacer {
public:
    static constexpr int defaultGap = 1000;
    static constexpr int defaultSettle = 100;

    explicit RefreshPacer(int gap = defaultGap, int settle = defaultSettle) : m_gap(gap), m_settle(settle) {}

    void noticeArrived(qint64 now);
    // Milliseconds until a refresh is due (0: now); -1 while none is wanted or one runs.
    qint64 dueIn(qint64 now) const;
    // True when a refresh is due now; it then counts as running until refreshEnded().
    bool takeDue(qint64 now);
    void refreshEnded() { m_running = false; }

    bool isWanted() const { return m_wanted; }
    bool isRunning() const { return m_running; }

private:
    qint64 dueAt() const;

    int m_gap;
    int m_settle;
    bool m_wanted = false;
    bool m_running = false;
    qint64 m_firstNotice = 0;  // the first notice not yet refreshed for
    bool m_started = false;
    qint64 m_lastStart = 0;
};
