// The list refresh over 100,000 records against the raw SQLite step loop over the
// same statement, the UI thread's longest stall meanwhile, and the memory the list adds.
#include <sqlite3.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include "BenchSupport.h"
#include "app/MainWindow.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "browser/RecordReader.h"
#include "browser/ViewCommands.h"
#include "store/DatabaseFile.h"
#include "store/SqliteDB.h"

namespace {

constexpr int recordCount = 100000;

double rawStepLoopMs(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    BenchSupport::rawDefaultViewLoop(path);
    return timer.nsecsElapsed() / 1e6;
}

// Waits for the next refreshFinished while a 1 ms timer measures the UI thread's stalls.
double waitForRefresh(RecordBrowser* browser, double* longestGapMs)
{
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    QSignalSpy finished(browser, &RecordBrowser::refreshFinished);
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    ticker.start();
    finished.wait(60000);
    if (longestGapMs)
        *longestGapMs = longest;
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    DatabaseFile::ensure(dir.path());
    SqliteDB db;
    db.open(DatabaseFile::databasePath(dir.path()), false);

    BenchSupport::BenchPrompts prompts;
    MainWindow window(db, prompts, dir.path());
    window.show();
    window.initialize();
    waitForRefresh(window.browser(), nullptr);  // the start-up refresh of an empty table
    const long rssBefore = BenchSupport::residentKilobytes();
    db.execute(BenchSupport::fillStatement(recordCount));
    // Bring the file into the page cache so neither side pays for the first read.
    rawStepLoopMs(DatabaseFile::databasePath(dir.path()));

    const double raw = rawStepLoopMs(DatabaseFile::databasePath(dir.path()));

    // The reading alone, without the window: where a slow refresh spends its time.
    ViewState all;
    const ListStatement statement = ListStatements::build(all, {}, {});
    QElapsedTimer readTimer;
    readTimer.start();
    int readRows = 0;
    RecordReader::read(db, statement, [&](QList<ListedRecord>&& batch) { readRows += int(batch.size()); });
    const double readOnly = readTimer.nsecsElapsed() / 1e6;

    double gap = 0;
    window.viewCommands()->showStatus(ViewCommands::AllRecords);
    const double background = waitForRefresh(window.browser(), &gap);
    const int rows = window.recordModel()->rowCount();
    const long rssAfter = BenchSupport::residentKilobytes();  // includes SQLite's page cache

    QElapsedTimer timer;
    timer.start();
    window.browser()->refreshNow();
    const double foreground = timer.nsecsElapsed() / 1e6;

    std::printf("BENCH refresh_worker ratio=%.2f rows=%d refresh_ms=%.1f raw_step_loop_ms=%.1f\n", background / raw,
                rows, background, raw);
    std::printf("BENCH refresh_ui_thread ratio=%.2f rows=%d refresh_ms=%.1f raw_step_loop_ms=%.1f\n", foreground / raw,
                rows, foreground, raw);
    std::printf("BENCH refresh_reader_only ratio=%.2f rows=%d read_ms=%.1f raw_step_loop_ms=%.1f\n", readOnly / raw,
                readRows, readOnly, raw);
    std::printf("BENCH refresh_ui_gap value=%.1fms rows=%d (longest gap between 1 ms timer ticks)\n", gap, rows);
    std::printf("BENCH list_memory value=%.1fMB rows=%d (resident memory added by the filled list)\n",
                (rssAfter - rssBefore) / 1024.0, rows);
    return 0;
}
