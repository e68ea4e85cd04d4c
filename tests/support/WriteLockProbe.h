#pragma once

#include <QMutex>
#include <QStringList>

class RecordStore;

// Watches the statements that start on one connection and, as each watched one
// starts, asks from a thread of its own whether the record write lock is free.
// A watched statement that starts while nobody holds the lock shows a writer that
// ignored the lock, however the threads happen to be scheduled; no test has to
// wait and hope that a careless writer runs inside some time window.
class WriteLockProbe {
public:
    // Statements are watched when their text contains one of the fragments.
    WriteLockProbe(RecordStore& db, const QStringList& fragments);
    ~WriteLockProbe();
    WriteLockProbe(const WriteLockProbe&) = delete;
    WriteLockProbe& operator=(const WriteLockProbe&) = delete;

    // Watched statements in the order they started.
    QStringList started() const;
    // Those of them that started while the write lock was free.
    QStringList startedUnlocked() const;

private:
    static int onTrace(unsigned type, void* context, void* statement, void* extra);

    RecordStore& m_db;
    QStringList m_fragments;
    mutable QMutex m_guard;
    QStringList m_started;
    QStringList m_unlocked;
};
