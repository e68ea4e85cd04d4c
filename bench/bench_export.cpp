// The export of the current view with 100,000 records (and 1,000,000 with
// --million) through the real menu command (a worker refresh that lists the ids
// and collects the lines, then the file written), against the raw SQLite step
// loop over the same statement plus writing the same bytes. Then the export of
// the whole list selected, against that export of the view, with the longest
// stall of the window meanwhile.
#include <sqlite3.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "BenchRuns.h"
#include "BenchSupport.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "exchange/ExportCommands.h"
#include "common/Prompts.h"
#include "store/DatabaseFile.h"
#include "store/RecordStore.h"

namespace {

using BenchRuns::untilRefreshed;

constexpr int rounds = 3;

// A baseline round that read nothing fails the run: a figure against it means nothing.
bool baselineFailed = false;

// The statement the default view runs, every column read as text, then the
// export's bytes written to a file. *read: the bytes the loop read.
double rawMs(const QString& dbPath, const QByteArray& bytes, const QString& outPath, size_t* read)
{
    QElapsedTimer timer;
    timer.start();
    *read = BenchSupport::rawDefaultViewLoop(dbPath);
    QFile out(outPath);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(bytes);
    out.close();
    return timer.nsecsElapsed() / 1e6;
}

void run(int recordCount)
{
    QTemporaryDir dir;
    DatabaseFile::ensure(dir.path());
    const QString dbPath = DatabaseFile::databasePath(dir.path());
    {
        RecordStore filler;
        filler.open(dbPath, false);
        filler.execute(BenchSupport::fillStatement(recordCount, 2024, QStringLiteral("char(13, 10) || '第二行'")));
    }

    const QString exportPath = dir.filePath(QStringLiteral("导出.csv"));
    RecordStore db;
    BenchSupport::BenchPrompts prompts(exportPath);
    MainWindow window;
    const StoreOpening::Opened opened = Workbench::openStore(db, prompts, dir.path());
    if (!opened.ok)
        return;
    Workbench workbench(db, opened, window, prompts, dir.path());
    workbench.start();
    window.show();
    QSignalSpy startup(&workbench.browser(), &RecordBrowser::refreshFinished);
    startup.wait(60000);
    // The first start builds the applicant index on a worker; the raw loop's
    // connection would meet its lock and read nothing.
    QElapsedTimer settling;
    settling.start();
    while (!db.isSettled() && settling.elapsed() < 600000)
        QTest::qWait(20);

    double ours = 0;
    double raw = 0;
    double refreshOnly = 0;
    QByteArray bytes;
    for (int round = 0; round < rounds; ++round) {
        const double oursRound = untilRefreshed(&workbench.browser(), [&] { window.exportViewAction()->trigger(); });

        QFile written(exportPath);
        written.open(QIODevice::ReadOnly);
        bytes = written.readAll();
        size_t rawRead = 0;
        const double rawRound = rawMs(dbPath, bytes, dir.filePath(QStringLiteral("raw.csv")), &rawRead);
        if (rawRead == 0 || bytes.isEmpty()) {
            std::printf("export_%s failed: round %d read nothing (raw loop %zu bytes, export %lld bytes)\n",
                        recordCount >= 1000000 ? "1m" : "100k", round + 1, rawRead, qint64(bytes.size()));
            baselineFailed = true;
            return;
        }
        // The same refresh without the export, for where the time goes.
        const double refreshRound = untilRefreshed(&workbench.browser(), [&] { workbench.browser().refreshNow(); });
        refreshOnly = round == 0 ? refreshRound : std::min(refreshOnly, refreshRound);
        ours = round == 0 ? oursRound : std::min(ours, oursRound);
        raw = round == 0 ? rawRound : std::min(raw, rawRound);
    }
    // The whole list selected, exported: the same lines in the same order.
    window.recordList()->selectAll();
    QCoreApplication::processEvents();
    auto* commands = &workbench.exportCommands();
    double selected = 0;
    double selectedGap = 0;
    bool sameBytes = true;
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(exportPath);
        QSignalSpy finished(commands, &ExportCommands::selectionExportFinished);
        BenchSupport::GapMeter meter;
        QElapsedTimer timer;
        meter.start();
        timer.start();
        window.exportSelectionAction()->trigger();
        while (finished.isEmpty() && timer.elapsed() < 600000)
            finished.wait(1000);
        const double roundMs = timer.nsecsElapsed() / 1e6;
        selectedGap = std::max(selectedGap, meter.stop());
        selected = round == 0 ? roundMs : std::min(selected, roundMs);
        QFile written(exportPath);
        sameBytes = sameBytes && written.open(QIODevice::ReadOnly) && written.readAll() == bytes;
    }
    window.recordList()->clearSelection();

    const int lines = int(bytes.count("\r\n"));
    std::printf(
        "BENCH export_%s ratio=%.2f records=%d lines=%d bytes=%lld export_ms=%.1f raw_step_loop_and_write_ms=%.1f "
        "refresh_without_export_ms=%.1f listed=%d\n",
        recordCount >= 1000000 ? "1m" : "100k", ours / raw, recordCount, lines, qint64(bytes.size()), ours, raw,
        refreshOnly, window.recordModel()->rowCount());
    std::printf("BENCH export_selected_%s ratio=%.2f rows=%d selected_export_ms=%.1f view_export_ms=%.1f "
                "ui_gap_ms=%.1f same_bytes=%s\n",
                recordCount >= 1000000 ? "1m" : "100k", selected / ours, window.recordModel()->rowCount(), selected,
                ours, selectedGap, sameBytes ? "yes" : "no");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[])
{
    const int status = BenchSupport::runAtSizes(argc, argv, run);
    return baselineFailed ? 1 : status;
}
