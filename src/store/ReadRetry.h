#pragma once

#include <QMutex>
#include <QWaitCondition>
#include <atomic>

// A read an index's worker could not make (the team's server has no free
// connection slot, or went away a moment) is made again, after a pause that
// grows from a quarter of a second to two, so a full server is not asked in
// a tight loop. The pause is waited on the worker; stop() ends it at once, so
// an index closing never waits out a pause.
class ReadRetry {
public:
    static constexpr int firstMilliseconds = 250;
    static constexpr int lastMilliseconds = 2000;

    // A read failed: true when no retry is queued yet, so the caller queues one.
    bool ask();
    // On the worker, before the retry reads: waits the pause. False when
    // stop() was called, before or meanwhile: the retry is dropped.
    bool pause();
    // A read went through: the next failure waits the shortest pause again.
    void succeeded();
    void stop();
    // After a stop: retries pause and read again.
    void resume();

private:
    QMutex m_lock;
    QWaitCondition m_wake;
    bool m_stopped = false;
    int m_milliseconds = firstMilliseconds;
    std::atomic_bool m_queued{false};
};
