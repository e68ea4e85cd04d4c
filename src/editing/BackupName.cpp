/*
 * Builds the folder path and the file name offered for a manual backup; nothing here touches the
 * disk.
 */
#include "editing/BackupName.h"

namespace BackupName {

QString folder(const QString& programDir)
{
    return programDir + QStringLiteral("/数据库备份");
}

QString defaultName(const QDate& day)
{
    // Zero padding makes names sort by day: 5 March 2024 gives 20240305.
    return QStringLiteral("招聘信息管理_%1%2%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QString withExtension(const QString& chosen)
{
    const QString extension = QStringLiteral(".qvzt");
    return chosen.endsWith(extension, Qt::CaseSensitive) ? chosen : chosen + extension;
}

}  // namespace BackupName
