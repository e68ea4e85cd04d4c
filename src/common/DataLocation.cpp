#include "common/DataLocation.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

QString DataLocation::folderFor(const QString& programDir, const WritableCheck& isWritable)
{
    if (isWritable(programDir))
        return programDir;
    return userFolder();
}

QString DataLocation::userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

bool DataLocation::canHoldData(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return false;
    // Root may write anywhere; a program installed under /usr still keeps its data
    // out of the system's folders.
    const QString canonical = info.canonicalFilePath();
    if (canonical == QLatin1String("/usr") || canonical.startsWith(QLatin1String("/usr/")))
        return false;
    // A real attempt, since access() answers from permission bits and ignores
    // read-only mounts.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".tarsin-probe-XXXXXX")));
    return probe.open();
}
