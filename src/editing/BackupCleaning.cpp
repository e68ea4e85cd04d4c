#include "editing/BackupCleaning.h"

#include <QDir>
#include <QFile>

#include "editing/AutoBackupPolicy.h"
#include "editing/BackupName.h"
#include "store/RecordStore.h"

namespace BackupCleaning {

namespace {

QStringList backupsIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.qvzt")}, QDir::Files, QDir::Name);
}

bool cleanOne(const QString& path, const Clean& clean)
{
    RecordStore backup;
    if (!backup.open(path, false) || !backup.beginSecureErase())
        return false;
    bool ok = clean(backup);
    // Nobody else reads a backup: the erasure needs no wait.
    ok = backup.endSecureErase(1000) && ok;
    backup.close();
    return ok;
}

}  // namespace

QStringList Outcome::lines(const QString& manualLead) const
{
    QStringList said;
    if (cleaned > 0 || deleted > 0)
        said << QStringLiteral("自动备份：清理 %1 个，删除 %2 个。").arg(cleaned).arg(deleted);
    if (left > 0)
        said << QStringLiteral("有 %1 个自动备份既无法清理也无法删除，请手动删除。").arg(left);
    if (!manualBackups.isEmpty())
        said << manualLead << manualBackups;
    return said;
}

Outcome cleanAutomatic(const QString& programDir, const Clean& clean)
{
    Outcome outcome;
    const QDir automatic(AutoBackupPolicy::folder(programDir));
    for (const QString& name : backupsIn(automatic.path())) {
        if (!AutoBackupPolicy::timeOf(name).isValid())
            continue;
        const QString path = automatic.filePath(name);
        if (cleanOne(path, clean))
            ++outcome.cleaned;
        else if (QFile::remove(path))
            ++outcome.deleted;
        else
            ++outcome.left;
        // A journal left by a failed cleaning holds the old pages.
        QFile::remove(path + QStringLiteral("-journal"));
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
    }
    outcome.manualBackups = manualBackups(programDir);
    return outcome;
}

QStringList manualBackups(const QString& programDir)
{
    return backupsIn(BackupName::folder(programDir));
}

}  // namespace BackupCleaning
