/*
 * Decides when a backup is due and which ones are surplus, using nothing but the times written in
 * the file names. fileName() and timeOf() are inverses to the second, and isDue() and surplus()
 * both read a folder listing through dated().
 */
#include "editing/AutoBackupPolicy.h"

#include <algorithm>

#include "editing/BackupName.h"

namespace {

const QString prefix = QStringLiteral("招聘信息管理_");
const QString suffix = QStringLiteral(".qvzt");
const QString stampFormat = QStringLiteral("yyyyMMdd_HHmmss");

// Backup names with their times, oldest first.
QList<std::pair<QDateTime, QString>> dated(const QStringList& names)
{
    QList<std::pair<QDateTime, QString>> backups;
    for (const QString& name : names) {
        const QDateTime at = AutoBackupPolicy::timeOf(name);
        // Names that timeOf() cannot read drop out here, so other files in the folder neither
        // delay a backup nor get listed for removal.
        if (at.isValid())
            backups.append({at, name});
    }
    std::sort(backups.begin(), backups.end());
    return backups;
}

}  // namespace

QString AutoBackupPolicy::folder(const QString& programDir)
{
    return BackupName::folder(programDir) + QStringLiteral("/自动");
}

QString AutoBackupPolicy::fileName(const QDateTime& at)
{
    return prefix + at.toString(stampFormat) + suffix;
}

QDateTime AutoBackupPolicy::timeOf(const QString& fileName)
{
    if (!fileName.startsWith(prefix) || !fileName.endsWith(suffix))
        return {};
    // For 招聘信息管理_20240305_103000.qvzt this cuts 7 characters in front and 5 behind, leaving the 15
    // of 20240305_103000.
    const QString stamp = fileName.mid(prefix.size(), fileName.size() - prefix.size() - suffix.size());
    if (stamp.size() != stampFormat.size())
        return {};
    return QDateTime::fromString(stamp, stampFormat);
}

bool AutoBackupPolicy::isDue(const QDateTime& now, const QStringList& names)
{
    for (const auto& [at, name] : dated(names)) {
        // Negative for a stamp later than now, as after the clock was set back; such a copy does
        // not hold up a new one.
        const qint64 age = at.secsTo(now);
        if (age >= 0 && age < minimumSeconds)
            return false;
    }
    return true;
}

QStringList AutoBackupPolicy::surplus(const QStringList& names)
{
    const auto backups = dated(names);
    QStringList old;
    // Oldest first: with kept + 2 backups, indexes 0 and 1 are taken; with kept or fewer, none.
    for (qsizetype i = 0; i + kept < backups.size(); ++i)
        old.append(backups.at(i).second);
    return old;
}
