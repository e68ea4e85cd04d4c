#include "store/DatabaseFile.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "common/PrivateFiles.h"

namespace {

// Builds the empty database in an existing (empty) file.
bool buildEmptyDatabase(const QString& path)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    // Page size and encoding only take effect before the first table exists.
    for (const char* statement :
         {"PRAGMA page_size=1024", "PRAGMA encoding='UTF-8'", DatabaseFile::createTableStatement}) {
        ok = ok && sqlite3_exec(db, statement, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    return sqlite3_close_v2(db) == SQLITE_OK && ok;
}

}  // namespace

namespace DatabaseFile {

QString dataDirectory(const QString& programDir)
{
    return QDir(programDir).filePath(QStringLiteral("date"));
}

QString databasePath(const QString& programDir)
{
    return QDir(dataDirectory(programDir)).filePath(QStringLiteral("hrdate.qvzt"));
}

void ensure(const QString& programDir)
{
    const QString path = databasePath(programDir);
    // Whatever bears the name, even a link to nothing, is the user's and stays.
    const QFileInfo existing(path);
    if (existing.exists() || existing.isSymLink())
        return;

    const QString directory = dataDirectory(programDir);
    if (!PrivateFiles::makeFolder(directory))
        return;

    // The database is made under another name and given its own only when
    // complete: a start that dies half-way must not leave a broken file that every
    // later start would then leave alone.
    QTemporaryFile temp(QDir(directory).filePath(QStringLiteral(".hrdate.qvzt.XXXXXX.part")));
    if (!temp.open())
        return;
    // Owner-only before SQLite first opens it: its -wal and -shm files take the
    // database's mode.
    temp.setPermissions(PrivateFiles::filePermissions);
    temp.close();
    if (!buildEmptyDatabase(temp.fileName()))
        return;
    // QFile::rename never replaces: a file that appeared meanwhile wins.
    QFile::rename(temp.fileName(), path);
}

}  // namespace DatabaseFile
