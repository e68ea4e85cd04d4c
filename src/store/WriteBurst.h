#pragma once

#include <atomic>

#include <QtGlobal>

// The writes told to an index that follows the records, as they come: an
// import writes thousands of rows a second on the connection the index's reads
// share, one call at a time each, so reading beside it would hand the
// connection back and forth at every call and slow the import down. The
// index's worker waits for a pause instead and takes the whole burst in a few
// statements; a look-up reads what is still pending itself, so it never
// misses a write.
class WriteBurst {
public:
    // The worker reads once no write came for quiet, or after maxWait in a
    // burst that goes on.
    static constexpr int quietMilliseconds = 20;
    static constexpr int maxWaitMilliseconds = 1000;

    // A write was told, now.
    void note();
    // Returns once the writes paused (or maxWait passed, or stop() was called).
    void waitForPause() const;
    // The index is closing: a worker waiting for a pause stops waiting.
    void stop();

private:
    static qint64 steadyNanoseconds();

    std::atomic<qint64> m_lastWrite{0};  // steadyNanoseconds() at the last write noted
    std::atomic_bool m_stopped{false};
};
