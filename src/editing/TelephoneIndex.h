#pragma once

#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <vector>

#include "store/ReadRetry.h"
#include "store/WriteBurst.h"

class RecordStore;
class StoreRows;

// Finds the records whose telephone number is the same after normalisation while
// the user types, in microseconds at a million records, without an index in the
// file: an in-memory hash from the normalised number to record ids, built on a
// worker at start and kept current by the store's record changes, so every write
// of the program (editor, import, anything later) is seen without hooks in the
// commands. Entries are checked against the row when looked up, which also
// sweeps out those of deleted or changed records.
class TelephoneIndex {
public:
    struct Match {
        qint64 id = 0;
        QString applicant;
        QString date;     // addtime as stored
        QString arrived;  // yndg as stored
    };
    struct Result {
        QList<Match> matches;  // newest date first, at most the limit asked for
        int total = 0;         // all matching records
    };

    explicit TelephoneIndex(RecordStore& db);
    ~TelephoneIndex();
    TelephoneIndex(const TelephoneIndex&) = delete;
    TelephoneIndex& operator=(const TelephoneIndex&) = delete;

    // Follows the store's record changes and builds the table on a worker.
    void start();
    bool isReady() const { return m_ready.load(); }
    // Reads every row again on the worker: for changes known only as a whole
    // (a notice of the team's server that names no records). Numbers changed
    // or deleted are swept at look-up.
    void rescan();
    // Reads these records again on the worker: the ids a change notice named.
    void noteChanged(const QList<qint64>& ids);
    // Waits for the build and for writes already seen; for tests and benchmarks.
    void waitForWorker();

    // Records whose number equals typed after normalisation, except excludeId.
    // Empty until the build has finished.
    Result lookup(const QString& typed, qint64 excludeId = 0, int limit = 3);

    int entryCount() const;
    // Bytes held by the hash table.
    qint64 memoryBytes() const;
    // The 32 bits of a number's key (TelephoneNumber::key) the table holds:
    // numbers that share them are told apart by their rows at look-up.
    static quint32 tableKey(quint64 key);

private:
    // Eight bytes a record: a million records take 11 MB, not 32.
    struct Entry {
        quint32 key = 0;  // 0: empty slot
        quint32 id = 0;   // tombstone: 0
    };
    // A record whose id does not fit the slot's 32 bits (a file whose ids
    // were given by hand); rare, so kept in a list beside the table.
    struct WideEntry {
        quint32 key = 0;
        qint64 id = 0;
    };

    // Records read by one statement when their ids lie apart.
    static constexpr int idsPerRead = 32;

    void noteWrite(qint64 id);
    void build();
    void drainPending();
    // The ids whose read failed.
    std::vector<qint64> readIds(std::vector<qint64> ids);
    // Adds every row of (id, tel) rows under the table lock; false when they
    // could not be read whole.
    bool insertRows(StoreRows& rows);
    void readEverything();
    // A read failed: it is made again on the worker after a pause.
    void retryLater();
    void insert(quint32 key, qint64 id);
    void remove(quint32 key, qint64 id);
    void grow(size_t live);
    size_t slotFor(quint32 key) const;
    size_t nextSlot(size_t slot) const { return slot + 1 == m_slots.size() ? 0 : slot + 1; }

    RecordStore& m_db;
    QMetaObject::Connection m_written;
    QMetaObject::Connection m_noticed;
    bool m_started = false;
    QThreadPool m_worker;
    std::atomic_bool m_ready{false};
    std::atomic_bool m_drainQueued{false};
    // The store tells each write inside its statement (the embedded file's
    // engine): a look-up reads what the worker has not reached yet itself.
    std::atomic_bool m_writesTold{false};
    std::atomic_bool m_rescanQueued{false};
    std::atomic_bool m_rescanOwed{false};  // a read of every row failed
    ReadRetry m_retry;
    WriteBurst m_burst;  // the worker reads noted writes once they pause

    QMutex m_pendingLock;  // never held while the connection is used: writes are told inside a statement
    std::vector<qint64> m_pending;
    // Held while a batch of noted writes is read, so a look-up waits for a batch
    // the worker has taken instead of missing it.
    QMutex m_drainLock;

    mutable QMutex m_tableLock;
    std::vector<Entry> m_slots;
    std::vector<WideEntry> m_wide;
    size_t m_used = 0;  // live entries and tombstones
    size_t m_live = 0;
};
