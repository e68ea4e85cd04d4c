#include "common/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

bool makeFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    const QString absolute = info.absoluteFilePath();
    const QString parent = QFileInfo(absolute).path();
    if (parent != absolute && !makeFolder(parent))
        return false;
    // mkdir's mode is masked by the umask, which only takes bits away.
    if (::mkdir(QFile::encodeName(absolute).constData(), 0700) == 0)
        return true;
    return QFileInfo(absolute).isDir();  // made by someone else meanwhile
}

bool makeFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return QFileInfo(path).isFile();
}

bool openForWriting(QSaveFile& file)
{
    // QSaveFile gives a new file the usual 0666 less the umask, and an existing
    // one its own mode: only the new one is narrowed.
    const bool replacing = QFileInfo::exists(file.fileName());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!replacing && ::fchmod(file.handle(), 0600) != 0) {
        file.cancelWriting();
        return false;
    }
    return true;
}

}  // namespace PrivateFiles
