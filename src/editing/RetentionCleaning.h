#pragma once

#include <QDate>
#include <QString>
#include <atomic>
#include <functional>

#include "editing/BackupCleaning.h"
#include "records/ExpiredRecords.h"

class RecordStore;

// One run of 清理过期信息 after the user agreed to the survey: the records past
// the period cleaned a run of ids at a time (each run one transaction, so a
// cancel or a failure leaves every record either cleaned or as it was), the
// history of deleted ones, then the file erased for good (the store's secure
// erase) and every automatic backup cleaned the same way, or deleted when it
// cannot be. Manual backups are the user's: only named. Runs on the calling
// thread, a worker; shows nothing.
class RetentionCleaning {
public:
    struct Outcome {
        qint64 cleaned = 0;
        bool cancelled = false;
        bool failed = false;   // a run of records could not be cleaned
        bool erased = false;   // nothing of a cleaned value is left in the file or its log
        BackupCleaning::Outcome backups;
    };
    // Ids walked over of the survey's range.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    // Ids a transaction covers: big enough that commits cost little, small
    // enough that a cancel and the window's own writes wait a moment only.
    static constexpr qint64 idsPerRun = 20000;

    static Outcome run(RecordStore& db, const QString& programDir, const QDate& cutoff,
                       const ExpiredRecords::Survey& survey, const std::atomic_bool& cancel,
                       const Progress& progress);

private:
    // Cleans one opened automatic backup; false when it could not be.
    static bool cleanBackup(RecordStore& backup, const QDate& cutoff);
};
