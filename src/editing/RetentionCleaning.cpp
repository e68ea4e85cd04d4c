#include "editing/RetentionCleaning.h"

#include "store/RecordStore.h"

namespace {

// How long the erasure waits for a walk still reading older pages (a page of
// the list, the telephone index's build).
constexpr int eraseWaitMilliseconds = 30000;

}  // namespace

RetentionCleaning::Outcome RetentionCleaning::run(RecordStore& db, const QString& programDir, const QDate& cutoff,
                                                  const ExpiredRecords::Survey& survey,
                                                  const std::atomic_bool& cancel, const Progress& progress)
{
    Outcome outcome;
    const qint64 total = survey.lastId >= survey.firstId ? survey.lastId - survey.firstId + 1 : 0;
    db.beginSecureErase();
    for (qint64 from = survey.firstId; total > 0 && from <= survey.lastId; from += idsPerRun) {
        if (cancel.load()) {
            outcome.cancelled = true;
            break;
        }
        const qint64 to = qMin(survey.lastId, from + idsPerRun - 1);
        const qint64 cleaned = ExpiredRecords::cleanRange(db, cutoff, from, to);
        if (cleaned < 0) {
            outcome.failed = true;
            break;
        }
        outcome.cleaned += cleaned;
        if (progress)
            progress(to - survey.firstId + 1, total);
    }
    if (!outcome.cancelled && !outcome.failed && !ExpiredRecords::cleanDeleted(db, cutoff))
        outcome.failed = true;
    // Whatever was cleaned, also before a cancel, goes from the file for good.
    outcome.erased = db.endSecureErase(eraseWaitMilliseconds);

    // The backups hold the same values: each is cleaned as far as the records
    // were (all of them unless cancelled), or goes.
    if (!outcome.cancelled && !outcome.failed)
        outcome.backups = BackupCleaning::cleanAutomatic(
            programDir, [&cutoff](RecordStore& backup) { return cleanBackup(backup, cutoff); });
    else
        outcome.backups.manualBackups = BackupCleaning::manualBackups(programDir);
    return outcome;
}

bool RetentionCleaning::cleanBackup(RecordStore& backup, const QDate& cutoff)
{
    const ExpiredRecords::Survey survey = ExpiredRecords::survey(backup, cutoff);
    return survey.ok && ExpiredRecords::cleanRange(backup, cutoff, survey.firstId, survey.lastId) >= 0 &&
           ExpiredRecords::cleanDeleted(backup, cutoff);
}
