// The window's resident memory once it has listed 1,000,000 records, against
// the same program on an empty database file: each measured in a process of
// its own (this program again, with --child), which opens the data folder as
// the program does, shows the window, lists every record and waits until the
// first start's work (the applicant index, the telephone index) is over and
// the process is idle. A first start on the file, then a second one on the
// file as the first left it.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <malloc.h>
#include <sys/stat.h>
#include <cstdio>
#include <memory>

#include "BenchSupport.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "common/ProcessHeap.h"
#include "store/DatabaseFile.h"
#include "store/RecordStore.h"

namespace {

// This process's processor time so far, in clock ticks.
long long cpuTicks()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The fields after the command's name in parentheses; utime and stime are
    // the 14th and 15th of the whole line.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : 0;
}

// The window as main() builds it (its heap set up as there), on dataFolder; prints what it holds once idle.
int child(const QString& dataFolder)
{
    ::umask(077);
    ProcessHeap::giveLargeBlocksBack();
    RecordStore db;
    BenchSupport::BenchPrompts prompts;
    const StoreOpening::Opened opened = Workbench::openStore(db, prompts, dataFolder);
    if (!opened.ok) {
        std::printf("child: store did not open\n");
        return 1;
    }
    MainWindow window;
    Workbench workbench(db, opened, window, prompts, dataFolder);
    QSignalSpy listed(&workbench.browser(), &RecordBrowser::refreshFinished);
    workbench.start();
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (listed.isEmpty() && waited.elapsed() < 600000)
        listed.wait(1000);
    while (!db.isSettled() && waited.elapsed() < 600000)
        QTest::qWait(50);
    // Idle: no processor time for a whole second, whatever else the start left
    // running on its workers.
    long long last = cpuTicks();
    int quietSamples = 0;
    while (quietSamples < 4 && waited.elapsed() < 600000) {
        QTest::qWait(250);
        const long long now = cpuTicks();
        quietSamples = now - last <= 1 ? quietSamples + 1 : 0;
        last = now;
    }
    const struct mallinfo2 heap = mallinfo2();
    std::printf("rss_kb=%ld heap_kb=%ld rows=%d\n", BenchSupport::residentKilobytes(),
                long((heap.uordblks + heap.hblkhd) / 1024), window.recordModel()->rowCount());
    std::fflush(stdout);
    return 0;
}

struct Figures {
    long rssKb = -1;
    long heapKb = -1;
    int rows = -1;
};

Figures measureChild(const QString& dataFolder)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), dataFolder});
    process.waitForFinished(900000);
    Figures figures;
    const QByteArray out = process.readAllStandardOutput();
    std::sscanf(out.constData(), "rss_kb=%ld heap_kb=%ld rows=%d", &figures.rssKb, &figures.heapKb, &figures.rows);
    return figures;
}

// A data folder whose database holds count records.
bool fill(const QString& dataFolder, int count)
{
    DatabaseFile::ensure(dataFolder);
    if (count == 0)
        return QFile::exists(DatabaseFile::databasePath(dataFolder));
    RecordStore filler;
    return filler.open(DatabaseFile::databasePath(dataFolder), false) &&
           filler.execute(BenchSupport::fillStatement(count));
}

double megabytes(long kilobytes)
{
    return kilobytes / 1024.0;
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments[1] == QStringLiteral("--child"))
        return child(arguments[2]);

    const int count = 1000000;
    QTemporaryDir emptyDir;
    QTemporaryDir fullDir;
    if (!fill(emptyDir.path(), 0) || !fill(fullDir.path(), count)) {
        std::printf("list_memory failed: no database to measure\n");
        return 1;
    }
    const Figures empty = measureChild(emptyDir.path());
    const Figures first = measureChild(fullDir.path());
    const Figures second = measureChild(fullDir.path());
    // A baseline that listed anything, or a full one that listed less, measures nothing.
    if (empty.rssKb <= 0 || empty.rows != 0 || first.rows != count || second.rows != count) {
        std::printf("list_memory failed: empty rows=%d, full rows=%d and %d\n", empty.rows, first.rows, second.rows);
        return 1;
    }
    std::printf(
        "BENCH list_memory_1m value=%.1f rss_empty_mb=%.1f rss_first_start_mb=%.1f rss_second_start_mb=%.1f "
        "second_start_above_empty_mb=%.1f heap_above_empty_first_mb=%.1f heap_above_empty_second_mb=%.1f "
        "rows=%d\n",
        megabytes(std::max(first.rssKb, second.rssKb) - empty.rssKb), megabytes(empty.rssKb), megabytes(first.rssKb),
        megabytes(second.rssKb), megabytes(second.rssKb - empty.rssKb), megabytes(first.heapKb - empty.heapKb),
        megabytes(second.heapKb - empty.heapKb), count);
    return 0;
}
