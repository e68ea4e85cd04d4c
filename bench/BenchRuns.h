#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QString>
#include <functional>

#include "browser/RecordBrowser.h"
#include "store/DatabaseFile.h"

// Steps the window and import benchmarks share.
namespace BenchRuns {

// How long a command takes until the list refresh it starts has finished.
inline double untilRefreshed(RecordBrowser* browser, const std::function<void()>& command)
{
    QSignalSpy finished(browser, &RecordBrowser::refreshFinished);
    QElapsedTimer timer;
    timer.start();
    command();
    while (finished.isEmpty() && timer.elapsed() < 600000)
        finished.wait(1000);
    return timer.nsecsElapsed() / 1e6;
}

// A copy of the filled database as the program folder dir's database file.
inline QString freshCopy(const QString& templatePath, const QString& dir)
{
    QDir(dir).mkpath(QStringLiteral("date"));
    const QString path = DatabaseFile::databasePath(dir);
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    QFile::copy(templatePath, path);
    return path;
}

}  // namespace BenchRuns
