#include "store/IdleCheckpoint.h"

#include "store/RecordStore.h"

IdleCheckpoint::IdleCheckpoint(RecordStore& db, QObject* parent, std::chrono::milliseconds period)
    : QObject(parent), m_db(db), m_seenChanges(changesSoFar(db))
{
    m_timer.setInterval(period);
    connect(&m_timer, &QTimer::timeout, this, &IdleCheckpoint::look);
    m_timer.start();
}

qint64 IdleCheckpoint::changesSoFar(RecordStore& db)
{
    return db.changeCount();
}

bool IdleCheckpoint::look()
{
    const qint64 changes = changesSoFar(m_db);
    if (changes != m_seenChanges) {
        // Still writing, or just done: wait for a quiet period first, so a run
        // of saves or an import does not pay a copy and a disk sync per look.
        m_seenChanges = changes;
        m_pending = true;
        return false;
    }
    if (!m_pending)
        return false;
    // A reader in the middle of a walk holds the log; the next look tries again.
    if (!m_db.checkpoint())
        return false;
    m_pending = false;
    return true;
}
