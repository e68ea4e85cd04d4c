#pragma once

#include <QMutex>
#include <atomic>
#include <memory>

#include "store/StoreEngine.h"

class BackgroundTuning;
class IdleCheckpoint;
class QThread;
class SqliteStatementCache;

struct sqlite3;
struct sqlite3_mutex;
struct sqlite3_stmt;

// The embedded database file. The connection runs in SQLite's serialized mode,
// so several threads may call into it; a record set stays with the thread that
// made it.
class SqliteEngine final : public StoreEngine {
public:
    SqliteEngine();
    ~SqliteEngine() override;
    SqliteEngine(const SqliteEngine&) = delete;
    SqliteEngine& operator=(const SqliteEngine&) = delete;

    bool open(const QString& path, bool allowCreate);
    bool isOpen() const override { return m_db != nullptr; }
    bool execute(const QString& sql, const QVariantList& params, qint64* changedRows) override;
    std::unique_ptr<EngineRows> query(const QString& sql, const QVariantList& params) override;
    void close() override;
    bool checkpoint(int waitMilliseconds) override;
    void holdCheckpoints(bool hold) override;
    bool backupTo(const QString& path) override;
    qint64 changeCount() const override;
    QString where() const override;
    QString lastError() const override;
    bool withApplicantLocked(const QString& yps, const QString& tel, const std::function<bool()>& body) override;
    bool transaction(const std::function<bool()>& body) override;
    // The applicant index and the write-ahead log (BackgroundTuning, which
    // builds a missing index on a worker), the log copied back whenever
    // writes pause (IdleCheckpoint), and the history of every change
    // (SqliteHistory).
    void settleIn(RecordStore& face) override;
    const SqlDialect& dialect() const override;
    bool isSettled() const override;
    // The group is one transaction that holds the file's write lock from its
    // first count to its commit; this process's other writers wait for it on
    // the record write lock, another program's in SQLite's busy wait.
    bool beginGroup() override;
    bool endGroup() override;
    // Every record added or changed on the connection, by anyone in the program.
    void watchChanges(RecordChanges& changes) override;
    // secure_delete on the connection; at the end a truncating checkpoint, a
    // VACUUM and another truncating checkpoint.
    bool beginSecureErase() override;
    bool endSecureErase(int waitMilliseconds) override;

    sqlite3* handle() const { return m_db; }

private:
    // Tests stop the idle checkpoint to see what other paths copy back alone.
    friend class StoreAccess;

    // The history's tables, made when the last error says they are missing or
    // before a statement that changes the records; with takeBackUnlessChanged
    // under a save point that keepHistoryTables ends. True when made now.
    bool makeHistoryTables(bool takeBackUnlessChanged);
    void keepHistoryTables(bool changed);
    bool madeHistoryTables(bool takeBackUnlessChanged);
    bool readyForChange(sqlite3_stmt* stmt, bool takeBackUnlessChanged);
    // "begin immediate" on the connection, whose mutex the caller holds once.
    // A read of this connection still running on another thread may see the
    // file as it was before another connection's commit: no write can begin
    // beside it, and SQLite says so at once rather than wait. The write waits for that read to end, the
    // connection given to it meanwhile, as long as it would wait for another
    // program's lock.
    bool beginWriting(sqlite3_mutex* connection);
    // Runs one statement that needs the connection idle (no statement of any
    // thread in progress, no transaction), trying again until waitMilliseconds
    // are over while another thread's statement or another program holds on.
    bool runWhenIdle(const char* sql, int waitMilliseconds);
    // Whether the connection is inside a transaction now.
    bool inTransaction() const;
    static void rowWritten(void* changes, int op, const char* database, const char* table, long long rowid);
    // SQLite's busy handler: waits for another program's write lock as long as
    // the statement's command lets it (see StoreCommand).
    static int lockBusy(void* unused, int tries);

    sqlite3* m_db = nullptr;
    // Shared with the record sets, which give their statements back on close
    // unless the connection closed first.
    std::shared_ptr<SqliteStatementCache> m_statements;
    // The thread whose group is open; null without one. Set and read under
    // the record write lock, which the group holds.
    std::atomic<QThread*> m_groupThread{nullptr};
    std::unique_ptr<BackgroundTuning> m_tuning;
    std::unique_ptr<IdleCheckpoint> m_idle;
    // The connection records each change to the records (SqliteHistory).
    std::atomic_bool m_history{false};
    // Its tables were made on this connection (or found); a rollback may have
    // taken them since, which the next change's missing table tells.
    std::atomic_bool m_historyTables{false};
    // Long runs of writes under way (RecordStore::LongWrite), and the log's
    // size for an automatic copy outside them. Under the connection's mutex.
    int m_longWrites = 0;
    std::atomic_int m_olderReadWaits{0};  // writes that waited for an older read (tests)
    int m_checkpointPages = 0;
    // Secure erasures begun and not ended (RecordStore::beginSecureErase);
    // the connection's secure_delete as it was before the outermost began.
    QMutex m_erasingLock;
    int m_erasing = 0;
    bool m_erasePending = false;
    int m_secureDeleteBefore = 0;
    // changeCount's last answer, for when the connection is busy.
    mutable std::atomic<qint64> m_lastChangeCount{0};
};
