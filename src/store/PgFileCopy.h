#pragma once

#include <QString>
#include <functional>

class RecordStore;

// Copies the records of an embedded database file into the team's table while
// that holds none: ids and stored texts unchanged, NULLs kept, the id sequence
// moved past the highest id so the next record gets a fresh one. The mirror of
// PgSnapshotCopy. All in one server transaction with what the caller adds to it:
// a failure anywhere keeps nothing. The file is only read, in one read
// transaction, so a program still working on it cannot change it between two
// rows of the copy.
class PgFileCopy {
public:
    enum class Outcome {
        Copied,
        SourceUnreadable,    // no embedded database with the records table at that path
        TargetHoldsRecords,  // refused: records() records are there already
        ZeroInRecord,        // the server's texts cannot hold a zero character: zeroRecord() says where
        Failed,              // the server, the file or the caller's part failed; nothing was kept
    };

    explicit PgFileCopy(RecordStore& team) : m_team(team) {}

    // True when team is an open team database that a copy can go into.
    static bool canCopyInto(const RecordStore& team);

    // Rows sent to the server per insert statement.
    void setBatchRows(int rows) { m_batchRows = rows > 0 ? rows : 1; }

    // beforeCopy runs once no client can add a record and the table is found
    // empty; afterCopy once the records are in. Both run inside the transaction
    // and return false to keep nothing.
    Outcome run(const QString& sourcePath, const std::function<bool()>& beforeCopy,
                const std::function<bool()>& afterCopy);

    // Records copied (Copied) or found in the team's table (TargetHoldsRecords).
    qint64 records() const { return m_records; }
    QString lastError() const { return m_lastError; }

    // The record whose text holds a zero character (ZeroInRecord).
    struct ZeroPlace {
        qint64 id = 0;
        QString applicant;  // without its zero characters
        QString column;
    };
    ZeroPlace zeroRecord() const { return m_zeroRecord; }

private:
    RecordStore& m_team;
    int m_batchRows = 100;
    qint64 m_records = 0;
    QString m_lastError;
    ZeroPlace m_zeroRecord;
};
