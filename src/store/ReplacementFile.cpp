#include "store/ReplacementFile.h"

#include <QDir>
#include <filesystem>
#include <system_error>

#include "common/PrivateFiles.h"

namespace {

// Path form for std::filesystem that survives non-ASCII names on every platform.
std::filesystem::path fsPath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

}  // namespace

ReplacementFile::ReplacementFile(const QString& target)
    : m_target(target),
      m_temp(QDir(m_target.absolutePath()).filePath(QStringLiteral(".%1.XXXXXX.part").arg(m_target.fileName())))
{
    m_made = m_temp.open();
    if (!m_made) {
        m_error = m_temp.errorString();
        return;
    }
    m_temp.setPermissions(m_target.exists() ? m_target.permissions() : PrivateFiles::filePermissions);
    m_temp.close();
}

bool ReplacementFile::replaceTarget()
{
    if (!m_made)
        return false;
    // QFile::rename never replaces; the file system's rename does, in one step.
    std::error_code error;
    std::filesystem::rename(fsPath(m_temp.fileName()), fsPath(m_target.absoluteFilePath()), error);
    if (error)
        m_error = QString::fromStdString(error.message());
    return !error;
}
