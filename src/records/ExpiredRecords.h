#pragma once

#include <QDate>
#include <QList>
#include <QString>

class RecordStore;

// Records past the 保留期限: dated before a cut-off day, not yet cleaned. A
// cleaning de-identifies them where they stand: the applicant becomes
// "（已清理）", the telephone number and the remark empty; the date, 主体,
// 邀约者, 面试人 and both flags stay, so every count and chart keeps its
// figures. Their history loses the same values, and the cleaning itself is
// recorded as 清理 without them. Nothing here shows a message or erases the
// file's free space: the caller wraps the run in the store's secure erase.
namespace ExpiredRecords {

inline constexpr char cleanedApplicant[] = "（已清理）";

// The first day that is still kept when records last months after their date.
QDate cutoff(const QDate& today, int months);

struct Group {
    QString subject;  // 主体 as stored
    qint64 records = 0;
    QString oldest;  // the earliest date, as stored
    friend bool operator==(const Group&, const Group&) = default;
};

struct Survey {
    bool ok = false;
    qint64 records = 0;   // past the period and not cleaned yet
    QList<Group> groups;  // by 主体, oldest first
    qint64 firstId = 0;   // the id range a cleaning walks
    qint64 lastId = 0;
};

Survey survey(RecordStore& db, const QDate& cutoff);

// Cleans the records past cutoff with ids from fromId to toId, with their
// history, in one transaction. The number of records cleaned; -1 when that
// failed (nothing of the range is then cleaned).
qint64 cleanRange(RecordStore& db, const QDate& cutoff, qint64 fromId, qint64 toId);

// The history of deleted records dated before cutoff (the recycle bin's
// entries among them) loses the same values. False when that failed.
bool cleanDeleted(RecordStore& db, const QDate& cutoff);

}  // namespace ExpiredRecords
