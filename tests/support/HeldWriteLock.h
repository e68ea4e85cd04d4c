#pragma once

#include <QString>
#include <atomic>

class RecordStore;
struct sqlite3;

// Another program's connection to the same file, holding its write lock (an
// open "begin immediate") from construction until it lets go. It can let go
// at an exact point of a command: as the n-th statement whose text holds a
// fragment starts on a watched store's connection, before that statement
// asks for the lock. No test then waits and hopes a command got far enough.
class HeldWriteLock {
public:
    explicit HeldWriteLock(const QString& path);
    ~HeldWriteLock();
    HeldWriteLock(const HeldWriteLock&) = delete;
    HeldWriteLock& operator=(const HeldWriteLock&) = delete;

    // True while the lock is held.
    bool isHeld() const { return m_held.load(); }
    // Lets go when the watched store starts its n-th statement holding
    // fragment (counted from 1); never if n is 0.
    void releaseAt(RecordStore& db, const QString& fragment, int n);
    void release();
    // Statements holding the fragment that started on the watched store.
    int started() const { return m_started.load(); }

private:
    static int onTrace(unsigned type, void* context, void* statement, void* extra);

    sqlite3* m_other = nullptr;
    RecordStore* m_watched = nullptr;
    QString m_fragment;
    int m_releaseAt = 0;
    std::atomic_bool m_held{false};
    std::atomic_int m_started{0};
};
