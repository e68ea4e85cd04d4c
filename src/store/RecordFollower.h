#pragma once

#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <vector>

class RecordStore;
#include "store/ReadRetry.h"
#include "store/StoreRows.h"
#include "store/WriteBurst.h"

// Keeps an in-memory index of some columns of every record current with the
// store: the records the program writes (told inside the writing statement,
// so only noted there and read afterwards), the records the team server's
// notices name, and every record again after a notice that names none or a
// new start of listening (notices sent before it are not heard). The rows are
// read on one worker, runs of ids one statement each, beside the window's
// statements, once a burst of writes (an import) pauses; enter is given them
// there. Deletes are not told: an index checks
// what it finds against the store and sweeps out what is gone. A read that
// fails (the team's server full) is made again after a pause, the ids it
// named kept until then.
class RecordFollower
{
public:
    // Returns false when the rows could not be read whole: they are read again.
    using Enter = std::function<bool(StoreRows& rows)>;

    // columns is the select list each read takes, "id" first.
    RecordFollower(RecordStore& db, QString columns, Enter enter);
    ~RecordFollower();
    RecordFollower(const RecordFollower&) = delete;
    RecordFollower& operator=(const RecordFollower&) = delete;

    // Follows the changes, then runs build on the worker; once.
    void start(std::function<void()> build);
    bool isStarted() const { return m_started; }
    // Waits for the reads queued; a read that failed is retried afterwards.
    void waitForWorker();

    void noteChanged(const QList<qint64>& ids);
    void rescan();
    // Reads what was noted and not read yet, now, on the calling thread: a
    // look-up right after a save sees it.
    void drainPending();
    // Every record, on the side connection; tail is appended ("order by id").
    StoreRows readAll(const QString& tail = QString());

private:
    void noteWrite(qint64 id);
    // The ids whose read failed.
    std::vector<qint64> readIds(std::vector<qint64> ids);
    void readEverything();
    void retryLater();

    RecordStore& m_db;
    const QString m_select;
    Enter m_enter;
    QMetaObject::Connection m_written;
    QMetaObject::Connection m_noticed;
    QMetaObject::Connection m_listening;
    bool m_started = false;
    std::atomic_bool m_drainQueued{false};
    std::atomic_bool m_rescanQueued{false};
    std::atomic_bool m_rescanOwed{false};  // a read of every record failed
    ReadRetry m_retry;
    QMutex m_pendingLock;  // never held while the store is used: writes are told inside a statement
    std::vector<qint64> m_pending;
    WriteBurst m_burst;
    // Held while a batch of noted writes is read, so batches land in order.
    QMutex m_drainLock;
    QThreadPool m_worker;  // last: stopped before what it uses goes
};
