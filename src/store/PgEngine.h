#pragma once

#include <QByteArray>
#include <QHash>
#include <QRecursiveMutex>
#include <QString>
#include <QVariantList>
#include <atomic>
#include <optional>

#include "store/PgIdleClose.h"
#include "store/StoreEngine.h"

struct pg_conn;
struct pg_result;

// The road to the team's PostgreSQL database, with the same promises as
// RecordStore: statements are written with "?" placeholders and every value travels
// bound; nothing here throws, logs or shows a message. One connection serves
// every thread; calls take turns on it, as SQLite's serialized mode does. A
// connection that was lost is re-established at the next call; the call that
// found it lost fails, unless the server had ended it while it was idle. No
// call waits on the server longer than PgWait allows. A connection left unused
// may be given back to the server (closeWhenIdle) and is made again, silently,
// at the next call.
class PgEngine final : public StoreEngine {
public:
    PgEngine() = default;
    ~PgEngine() override;
    PgEngine(const PgEngine&) = delete;
    PgEngine& operator=(const PgEngine&) = delete;

    // connection is a libpq connection string ("service=tarsin",
    // "host=... dbname=... user=..."); libpq's service file and ~/.pgpass apply.
    bool open(const QString& connection);
    // The same without connecting yet: the first statement connects. Open
    // (isOpen true) until close, also while no connection is held.
    void openLater(const QString& connection);
    // What the server shows for this object's connections (pg_stat_activity's
    // application_name) unless the connection string names its own; set before
    // opening.
    void setApplicationName(const QByteArray& name) { m_applicationName = name; }
    // Gives the connection back to the server after milliseconds without a
    // statement (never inside a transaction, a group or a walk); the next
    // statement connects again. 0 keeps it for good.
    void closeWhenIdle(int milliseconds);
    bool isOpen() const override;
    bool execute(const QString& sql, const QVariantList& params = {}, qint64* changedRows = nullptr) override;
    std::unique_ptr<EngineRows> query(const QString& sql, const QVariantList& params = {}) override;
    // The rows of a statement read a chunk of walkChunkRows at a time through a
    // cursor, so a walk over a million records holds no more than a chunk. The
    // calling thread holds the connection until the rows are closed, and closes
    // them itself; one walk at a time.
    std::unique_ptr<EngineRows> walk(const QString& sql, const QVariantList& params) override;
    static constexpr int walkChunkRows = 10000;
    void close() override;
    // The server keeps its own log; there is nothing to copy back.
    bool checkpoint(int) override { return isOpen(); }
    // An embedded database file holding the records of one snapshot of the
    // team's table (see PgSnapshotCopy); the value lists stay on the server.
    bool backupTo(const QString& path) override;
    // Statements that changed something, counted on this client since it connected.
    qint64 changeCount() const override;
    QString where() const override { return serverName(); }
    // Begins a transaction, takes a lock on the applicant that every client of the
    // database takes for the same pair, runs body and commits what it wrote when
    // it returns true (rolls back otherwise). The connection serves this thread
    // alone meanwhile. False when body, the lock or the commit failed.
    bool withApplicantLocked(const QString& yps, const QString& tel, const std::function<bool()>& body) override;
    // Runs begin ("begin", "begin isolation level ..."), then body, and commits
    // when body returns true (rolls back otherwise), the connection serving this
    // thread alone meanwhile. A connection lost half-way is not re-established
    // inside: the rest fails and nothing of it is kept. False when anything failed.
    bool transaction(const QString& begin, const std::function<bool()>& body);
    bool transaction(const std::function<bool()>& body) override { return transaction(QStringLiteral("begin"), body); }
    // See RecordStore::beginGroup. The calling thread holds the connection from
    // beginGroup to endGroup.
    bool beginGroup() override;
    bool endGroup() override;
    const SqlDialect& dialect() const override;
    bool connectionLost() const override;
    // Every client's commits, heard over a connection of its own.
    void watchChanges(RecordChanges& changes) override;
    int serverProcess() const override { return backendPid(); }
    bool writeRefused() const override;
    AccountRights accountRights() override;

    // Where the connection goes, for the user's eyes: user, host (or socket
    // folder), port and database as libpq parsed them, never the password;
    // empty when the connection string does not parse.
    QString serverName() const;
    // The server's or libpq's last message, with the connection string's
    // password blanked out; for a string that does not parse, only that.
    QString lastError() const override;
    // The server process serving this connection, 0 while there is none. Change
    // notices carry the writer's; a notice with this one is our own write. Read
    // without waiting for a statement that holds the connection.
    int backendPid() const { return m_backendPid.load(); }
    // Connected through a pooler such as PgBouncer: statements go unnamed.
    bool behindPooler() const override { return m_unnamed; }
    // The connection string this object was opened with, for a second
    // connection to the same server; it may hold a password, so never show it.
    QString connectionString() const;

private:
    friend class StoreAccess;  // tests watch the connection's results
    pg_result* run(const QString& sql, const QVariantList& params, bool* ok);
    // execute() without naming a command; the mutex is held.
    bool executeHere(const QString& sql, const QVariantList& params, qint64* changedRows);
    // Names the calling thread's command (ChangeCommand) for the rest of the
    // transaction, for the history's trigger; nothing outside any command.
    bool nameCommand();
    static bool writesRows(const QString& sql);
    // Connects (again) to m_connection, within a bounded time.
    bool connectAgain();
    // The result of the statement just sent (sent: what the send call answered),
    // waited for no longer than PgWait allows; null when it failed to go out or
    // did not come back in time, the connection then being dropped.
    pg_result* answer(int sent);
    pg_result* exec(const char* statement);
    void dropUnanswered();
    // True for a result that went well; otherwise notes why (and whether the
    // connection went), clears it and returns false.
    bool succeeded(pg_result* result);
    // The same for a result nobody reads further: cleared either way.
    bool finished(pg_result* result);
    // Begins the transaction of withApplicantLocked, takes its lock and runs the
    // statement, sent together; the statement's result, or the failure of the
    // begin or the lock.
    // An empty name sends text unnamed.
    pg_result* lockedFirst(const QByteArray& name, const QByteArray& text, int count, const unsigned int* types,
                           const char* const* values, const int* lengths, const int* formats);
    void notePooler();
    // The name the statement is prepared under on this connection, preparing it
    // the first time; empty when the server refused it (failure then holds why).
    QByteArray prepared(const QByteArray& key, const QByteArray& text, int count, const unsigned int* types,
                        pg_result** failure);
    static QByteArray statementKey(const QByteArray& text, int count, const unsigned int* types);
    bool connectionUsable();
    // The rows of a query that failed: empty, or failed() where it failed as it ran.
    std::unique_ptr<EngineRows> failedRows() const;
    // Ends the open transaction, keeping what the failure that led here was.
    void rollBack();
    bool inTransaction() const { return m_transactionDepth > 0 || m_groupBegun; }
    // On the idle closer's thread: gives the connection back if nothing holds it.
    void closeIfIdle();

    // Recursive: a transaction holds it across the statements of its body.
    mutable QRecursiveMutex m_mutex;
    pg_conn* m_conn = nullptr;
    QString m_connection;
    bool m_opened = false;                     // between open and close
    QString m_lastError;
    QByteArray m_failureState;                 // SQLSTATE of the last failed statement
    bool m_connectionLost = false;             // reconnect before the next statement
    bool m_farewell = false;                   // the server said it ends this connection
    int m_transactionDepth = 0;                // no reconnect inside: the rest would run outside it
    QHash<QByteArray, QByteArray> m_prepared;  // statement text and value types -> name
    qint64 m_statementsPrepared = 0;           // names are never reused within a session
    QString m_pendingLockKey;                  // withApplicantLocked's lock, sent with its first statement
    bool m_pendingBegin = false;               // and the begin of its transaction, unless a group's is open
    bool m_grouped = false;                    // between beginGroup and endGroup
    bool m_groupBegun = false;                 // the group's transaction was begun
    bool m_groupBroken = false;                // a call in the group failed: it was rolled back
    bool m_lockFailed = false;                 // the rest of that body must not run without it
    qint64 m_changes = 0;
    std::atomic_int m_backendPid{0};
    bool m_unnamed = false;  // behind a pooler: no statement is prepared
    QByteArray m_poolerCheckedAt;  // the host and port m_unnamed was found on
    std::optional<AccountRights> m_rights;  // asked once the server answered
    bool m_idleClosed = false;  // no connection held until the next statement
    QString m_serverName;       // of the last connection, for while none is held
    QByteArray m_applicationName;
    PgIdleClose m_idle;  // last: its thread calls into the members above
};
