#include "editing/RetentionCleaning.h"

#include <QDir>
#include <QFile>

#include "editing/AutoBackupPolicy.h"
#include "editing/BackupName.h"
#include "store/RecordStore.h"

namespace {

// How long the erasure waits for a walk still reading older pages (a page of
// the list, the telephone index's build).
constexpr int eraseWaitMilliseconds = 30000;

QStringList backupsIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.qvzt")}, QDir::Files, QDir::Name);
}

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
    if (!outcome.cancelled && !outcome.failed) {
        const QDir automatic(AutoBackupPolicy::folder(programDir));
        for (const QString& name : backupsIn(automatic.path())) {
            if (!AutoBackupPolicy::timeOf(name).isValid())
                continue;
            const QString path = automatic.filePath(name);
            if (cleanBackup(path, cutoff))
                ++outcome.backupsCleaned;
            else if (QFile::remove(path))
                ++outcome.backupsDeleted;
            else
                ++outcome.backupsLeft;
            // A journal left by a failed cleaning holds the old pages.
            QFile::remove(path + QStringLiteral("-journal"));
            QFile::remove(path + QStringLiteral("-wal"));
            QFile::remove(path + QStringLiteral("-shm"));
        }
    }
    outcome.manualBackups = manualBackups(programDir);
    return outcome;
}

bool RetentionCleaning::cleanBackup(const QString& path, const QDate& cutoff)
{
    RecordStore backup;
    if (!backup.open(path, false))
        return false;
    const ExpiredRecords::Survey survey = ExpiredRecords::survey(backup, cutoff);
    if (!survey.ok || !backup.beginSecureErase())
        return false;
    bool ok = ExpiredRecords::cleanRange(backup, cutoff, survey.firstId, survey.lastId) >= 0 &&
              ExpiredRecords::cleanDeleted(backup, cutoff);
    // Nobody else reads a backup: the erasure needs no wait.
    ok = backup.endSecureErase(1000) && ok;
    backup.close();
    return ok;
}

QStringList RetentionCleaning::manualBackups(const QString& programDir)
{
    return backupsIn(BackupName::folder(programDir));
}
