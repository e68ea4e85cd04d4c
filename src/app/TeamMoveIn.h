#pragma once

#include <QString>

#include "store/PgFileCopy.h"

class RecordStore;

// Moves a recruiter's embedded database file (date/hrdate.qvzt) and the three
// value-list files beside it into a team database that holds nothing yet: ids
// and stored texts unchanged, NULLs kept, the id sequence moved past the highest
// id so the next record gets a fresh one. All in one server transaction: a
// failure anywhere keeps nothing. The source file is only read.
class TeamMoveIn {
public:
    enum class Outcome {
        Moved,
        SourceUnreadable,    // no embedded database with the records table at that path
        ListTooLarge,        // a list file over the size the program reads (listName())
        NotTeam,             // the target is no team database
        TargetHoldsRecords,  // refused: records() records are there already
        TargetHoldsList,     // refused: the team's list listName() is not empty
        ZeroInRecord,        // the server's texts cannot hold a zero character: zeroRecord() says where
        Failed,              // the server or the file failed half-way; nothing was kept
    };

    explicit TeamMoveIn(RecordStore& team) : m_team(team) {}

    // Rows sent to the server per insert statement.
    void setBatchRows(int rows) { m_batchRows = rows > 0 ? rows : 1; }

    Outcome run(const QString& sourcePath);

    // Records moved (Moved) or found in the team's table (TargetHoldsRecords).
    qint64 records() const { return m_records; }
    // Non-empty value lists moved.
    int lists() const { return m_lists; }
    QString listName() const { return m_listName; }
    QString lastError() const { return m_lastError; }

    // The record whose text holds a zero character (ZeroInRecord), as the copy found it.
    using ZeroPlace = PgFileCopy::ZeroPlace;
    ZeroPlace zeroRecord() const { return m_zeroRecord; }

private:
    RecordStore& m_team;
    int m_batchRows = 100;
    qint64 m_records = 0;
    int m_lists = 0;
    QString m_listName;
    QString m_lastError;
    ZeroPlace m_zeroRecord;
};
