#pragma once

#include <QElapsedTimer>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Gives a server connection back when it has not been used for a while: a
// thread of its own calls closeIfIdle once milliseconds have passed since the
// last used(), and again every milliseconds after that while nothing uses it.
// The connection's owner decides there whether it may close (not while a
// statement or a transaction holds it) and reconnects at its next statement.
class PgIdleClose {
public:
    PgIdleClose() { m_clock.start(); }
    ~PgIdleClose() { stop(); }
    PgIdleClose(const PgIdleClose&) = delete;
    PgIdleClose& operator=(const PgIdleClose&) = delete;

    // Replaces what was started before; 0 or less stops.
    void start(int milliseconds, std::function<void()> closeIfIdle);
    void stop();
    void used() { m_lastUse.store(m_clock.elapsed(), std::memory_order_relaxed); }
    qint64 idleMilliseconds() const { return m_clock.elapsed() - m_lastUse.load(std::memory_order_relaxed); }
    int milliseconds() const { return m_milliseconds; }

private:
    void watch();

    QElapsedTimer m_clock;
    std::atomic<qint64> m_lastUse{0};
    int m_milliseconds = 0;
    std::function<void()> m_closeIfIdle;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};
