#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <functional>
#include <memory>

#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "store/DatabaseFile.h"
#include "store/RecordStore.h"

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

// The program as main() starts it on the folder dir, shown, its first listing
// done and the file settled in; null when the store did not open.
inline std::unique_ptr<Workbench> startProgram(RecordStore& db, Prompts& prompts, MainWindow& window,
                                               const QString& dir)
{
    const StoreOpening::Opened opened = Workbench::openStore(db, prompts, dir);
    if (!opened.ok)
        return {};
    auto workbench = std::make_unique<Workbench>(db, opened, window, prompts, dir);
    window.show();
    untilRefreshed(&workbench->browser(), [&] { workbench->start(); });
    QElapsedTimer settling;
    settling.start();
    while (!db.isSettled() && settling.elapsed() < 120000)
        QTest::qWait(10);
    return workbench;
}

}  // namespace BenchRuns
