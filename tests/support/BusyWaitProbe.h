#pragma once

#include <QSemaphore>
#include <atomic>

#include <sqlite3.h>

// Tells when a connection waits for another's write lock. While it lives, the
// files opened go through a copy of the default file layer whose sleep (the one
// SQLite's busy wait calls between its tries) is noted first. A test can so wait
// for the moment a writer is held up, instead of hoping a sleep of its own was
// long enough. One probe at a time; connections opened before it are not seen.
class BusyWaitProbe {
public:
    BusyWaitProbe();
    ~BusyWaitProbe();
    BusyWaitProbe(const BusyWaitProbe&) = delete;
    BusyWaitProbe& operator=(const BusyWaitProbe&) = delete;

    // Waits until some connection sleeps in a busy wait; false when none did
    // within timeoutMs.
    bool waitForWaiter(int timeoutMs);
    int sleeps() const { return m_sleeps.load(); }

private:
    static int onSleep(sqlite3_vfs* vfs, int microseconds);

    sqlite3_vfs m_vfs{};
    sqlite3_vfs* m_real = nullptr;
    QSemaphore m_slept;
    std::atomic_int m_sleeps{0};
};
