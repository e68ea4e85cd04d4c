#pragma once

#include "store/StoreEngine.h"

class IdleCheckpoint;
struct sqlite3;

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
    bool backupTo(const QString& path) override;
    qint64 changeCount() const override;
    QString where() const override;
    QString lastError() const override;
    bool withApplicantLocked(const QString& yps, const QString& tel, const std::function<bool()>& body) override;
    bool transaction(const std::function<bool()>& body) override;
    // The applicant index and the write-ahead log (DatabaseTuning), and the log
    // copied back whenever writes pause (IdleCheckpoint).
    void settleIn(RecordStore& face) override;
    const SqlDialect& dialect() const override;
    // Every record added or changed on the connection, by anyone in the program.
    void watchChanges(RecordChanges& changes) override;

    sqlite3* handle() const { return m_db; }

private:
    static void rowWritten(void* changes, int op, const char* database, const char* table, long long rowid);

    sqlite3* m_db = nullptr;
    std::unique_ptr<IdleCheckpoint> m_idle;
};
