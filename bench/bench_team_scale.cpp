// Many programs on one team server: N headless programs (each its own
// connection, list, statistics line, telephone index and change listener) over
// 100,000 records (1,000,000 with --million), and one colleague's single-row
// saves. Measured per save: the server's CPU time over all its processes, the
// rows the server sent to the programs (pg_stat_statements), and the time until
// every program lists the new record. The baseline of the same run is the same
// save announced as "everything", which every program answers by reading its
// list and its telephone numbers again, as programs did before notices named
// their records. Each is measured with every list in default order and sorted
// by 日期 and by 应聘者 (--sorts=2,6 chooses the columns; 0 is the default
// order), where before a save made every sorted list read itself whole, which
// is what the baseline does. Also the saver's own window: its save placed
// against the list refresh it ran before; and how often each program reads its
// whole list while a colleague imports 5,000 lines in one transaction. With
// --idle, saves a quiet while apart (each program's connections given back
// meanwhile); with --default-connections, the server at its default
// max_connections, where each save is waited for 15 s at most and the share
// of programs that listed it is told; with --sorted-against-default, sorted
// views against the default order's saves, not against whole reads; with
// --reads-only, only each column's whole read after a header click.
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

#include "BenchSupport.h"
#include "PgTestServer.h"
#include "browser/LiveRefresh.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "editing/TelephoneIndex.h"
#include "store/RecordChanges.h"
#include "store/PgWait.h"
#include "store/RecordStore.h"
#include "store/TeamDatabase.h"

namespace {

std::unique_ptr<PgTestServer> server;
constexpr int savesMeasured = 20;
// The baseline re-reads every list per save: a few saves are enough to see it.
constexpr int baselineSaves = 3;

// Server CPU time in seconds: the postmaster and every process it started,
// those that ended meanwhile (a connection given back when idle) included.
double serverCpuSeconds()
{
    QFile pidFile(server->socketFolder() + QStringLiteral("/data/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray postmaster = pidFile.readLine().trimmed();
    double ticks = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // Fields after the command's closing parenthesis: state, ppid, ..., utime (14), stime (15).
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            continue;
        if (entry.toLatin1() != postmaster && fields.at(1) != postmaster)
            continue;
        ticks += fields.at(11).toDouble() + fields.at(12).toDouble();
        // The postmaster waits for every process it started: their time is its children's.
        if (entry.toLatin1() == postmaster && fields.size() >= 15)
            ticks += fields.at(13).toDouble() + fields.at(14).toDouble();
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// Rows the server returned to anyone but the writer's inserts, per pg_stat_statements.
qint64 rowsSent(RecordStore& admin)
{
    StoreRows rows = admin.query(QStringLiteral(
        "select coalesce(sum(rows), 0)::bigint as n from pg_stat_statements where query not like 'insert%' and "
        "query not like '%pg_stat_statements%'"));
    return rows.start() && rows.moveNext() ? rows.readInteger(u"n") : -1;
}

// The server's client connections, the measuring one left out.
int clientConnections(RecordStore& admin)
{
    StoreRows rows =
        admin.query(QStringLiteral("select count(*) as n from pg_stat_activity where backend_type = "
                                   "'client backend' and pid <> pg_backend_pid()"));
    return rows.start() && rows.moveNext() ? int(rows.readInteger(u"n")) : -1;
}

qint64 tableCount(RecordStore& admin)
{
    StoreRows rows = admin.query(QStringLiteral("select count(*) as n from main_qvzt_com"));
    return rows.start() && rows.moveNext() ? rows.readInteger(u"n") : -1;
}

// One program as the window wires it, without the window.
struct Program {
    explicit Program(const QString& connection)
    {
        view.model = &model;
        view.leftStatus = &left;
        view.rightStatus = &right;
        view.fromDate = &from;
        view.toDate = &to;
        db.openServer(connection);
        model.setDatabase(&db);
        list.setModel(&model);
        browser = std::make_unique<RecordBrowser>(db, prompts, view);
        index = std::make_unique<TelephoneIndex>(db);
        LiveRefresh::attach(*browser, list, db.changes());
        QObject::connect(browser.get(), &RecordBrowser::refreshStarted, browser.get(), [this] { ++rereads; });
        for (auto ended : {&RecordBrowser::refreshFinished, &RecordBrowser::touchedApplied})
            QObject::connect(browser.get(), ended, browser.get(), [this] { lookFor(); });
    }
    // Whether the list shows record id, looked at when the list changed.
    void expect(qint64 id)
    {
        expected = id;
        lookFor();
    }
    void lookFor() { shown = model.ids().contains(expected); }
    qint64 expected = 0;
    bool shown = false;
    RecordStore db;
    RecordListModel model;
    QTableView list;
    QLabel left;
    QLabel right;
    QDateEdit from;
    QDateEdit to;
    BenchSupport::BenchPrompts prompts{QString()};
    BrowserView view;
    std::unique_ptr<RecordBrowser> browser;
    std::unique_ptr<TelephoneIndex> index;
    int rereads = 0;
};

bool waitFor(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool allIdle(const std::vector<std::unique_ptr<Program>>& programs)
{
    for (const auto& p : programs) {
        if (p->browser->isRefreshing())
            return false;
    }
    return true;
}

struct SaveCost {
    double cpuSeconds = 0;  // per save, all programs
    double rows = 0;        // per save, all programs
    double lastMs = 0;      // per save, until the last program listed it
    double leastCurrent = 1;  // the smallest share of programs that listed a save in time
    // The smallest share that listed it or showed the list is behind
    // (（实时刷新已中断）) when the wait ended: never silently wrong.
    double leastCurrentOrMarked = 1;
};

// How the saver's own window follows its save.
enum class OwnList { None, Refreshed, Placed };

// How saves follow each other: a pacing interval apart, or each after the
// programs were left alone long enough to give back their connections.
struct Pace {
    int saves = savesMeasured;
    int quietBefore = 0;  // milliseconds without a save before each
    int listedWithin = 600000;
};

// At the server's default max_connections not every program gets in: a save is
// waited for that long, then counted as not reaching those that did not list it.
bool defaultConnections()
{
    return QCoreApplication::arguments().contains(QStringLiteral("--default-connections"));
}

// Single-row saves by the writer, each waited for until every
// program lists it; everything: announced as "everything" too. With own set
// the writer is the first program, whose list then refreshes itself or
// places the save.
SaveCost measureSaves(std::vector<std::unique_ptr<Program>>& programs, RecordStore& writer, RecordStore& admin,
                      bool everything, qint64& nextId, OwnList own = OwnList::None, Pace pace = {})
{
    SaveCost cost;
    if (defaultConnections()) {
        // Programs left out would hold every save for the whole wait: a few saves tell it.
        pace.listedWithin = 15000;
        pace.saves = std::min(pace.saves, 5);
    }
    const int saves = everything ? baselineSaves : pace.saves;
    admin.execute(QStringLiteral("select pg_stat_statements_reset()"));
    const double cpuBefore = serverCpuSeconds();
    const qint64 rowsBefore = rowsSent(admin);
    double totalMs = 0;
    double quietCpu = 0;
    for (int save = 0; save < saves; ++save) {
        if (pace.quietBefore > 0) {
            // What the server's own processes (autovacuum, checkpoints) spend
            // meanwhile is no save's.
            const double quietFrom = serverCpuSeconds();
            QElapsedTimer quiet;
            quiet.start();
            waitFor([&] { return quiet.elapsed() > pace.quietBefore; }, pace.quietBefore + 1000);
            quietCpu += serverCpuSeconds() - quietFrom;
        }
        const qint64 id = ++nextId;
        QElapsedTimer timer;
        timer.start();
        for (const auto& p : programs)
            p->expect(id);
        // Within the listed dates and applicants, so a sorted list has it in its middle.
        writer.execute(QStringLiteral("insert into main_qvzt_com (id, addtime, yps, tel, yndg, yngs) values (?, "
                                      "'2024-06-15', ?, ?, '否', '否')"),
                       {id, QStringLiteral("应聘者5%1").arg(id), QStringLiteral("139%1").arg(id, 8, 10, QLatin1Char('0'))});
        if (everything)
            writer.execute(QStringLiteral("select pg_notify('tarsin_records_changed', pg_backend_pid() || ' *')"));
        if (own == OwnList::Refreshed)
            programs.front()->browser->refreshNow();
        else if (own == OwnList::Placed)
            programs.front()->browser->placeOwnWrites({id});
        const bool listed = waitFor(
            [&] {
                for (const auto& p : programs) {
                    if (!p->shown)
                        return false;
                }
                return true;
            },
            pace.listedWithin);
        totalMs += timer.nsecsElapsed() / 1e6;
        int current = 0;
        int currentOrMarked = 0;
        for (const auto& p : programs) {
            current += p->shown ? 1 : 0;
            currentOrMarked += p->shown || p->browser->isLiveMarked() ? 1 : 0;
        }
        cost.leastCurrent = std::min(cost.leastCurrent, double(current) / double(programs.size()));
        cost.leastCurrentOrMarked =
            std::min(cost.leastCurrentOrMarked, double(currentOrMarked) / double(programs.size()));
        if (!listed)
            std::printf("bench_team_scale: %d of %d programs listed record %lld\n", current, int(programs.size()), id);
        waitFor([&] { return allIdle(programs); }, 600000);
        for (const auto& p : programs)
            p->index->waitForWorker();
        // Between saves: the pacing interval passes, as between two people's saves.
        QElapsedTimer gap;
        gap.start();
        waitFor([&] { return gap.elapsed() > RefreshPacer::defaultGap; }, 5000);
    }
    cost.cpuSeconds = (serverCpuSeconds() - cpuBefore - quietCpu) / saves;
    cost.rows = double(rowsSent(admin) - rowsBefore) / saves;
    cost.lastMs = totalMs / saves;
    return cost;
}

void runWith(int recordCount, int programCount, RecordStore& admin, qint64& nextId)
{
    const QString tag = QStringLiteral("%1_n%2")
                            .arg(recordCount >= 1000000 ? QStringLiteral("1m") : QStringLiteral("%1k").arg(recordCount / 1000))
                            .arg(programCount);
    const QString connection = server->connectionString();
    std::vector<std::unique_ptr<Program>> programs;
    for (int i = 0; i < programCount; ++i) {
        programs.push_back(std::make_unique<Program>(connection));
        programs.back()->browser->refreshInBackground();
        programs.back()->index->start();
        // One at a time: fifty first reads at once would only queue on the server.
        waitFor([&] { return !programs.back()->browser->isRefreshing(); }, 600000);
        programs.back()->index->waitForWorker();
    }
    for (const auto& p : programs)
        p->index->waitForWorker();
    waitFor(
        [&] {
            for (const auto& p : programs) {
                if (!p->db.changes().isListening())
                    return false;
            }
            return true;
        },
        60000);
    RecordStore writer;
    writer.openServer(connection);

    QList<int> sorts = {0, 2, 6};
    for (const QString& argument : QCoreApplication::arguments()) {
        if (argument.startsWith(QStringLiteral("--sorts="))) {
            sorts.clear();
            for (const QString& n : argument.mid(8).split(QLatin1Char(',')))
                sorts.append(n.toInt());
        }
    }
    SaveCost defaultOrderCost;
    double defaultOrderReadMs = 0;
    for (const int sort : sorts) {
        // Every list sorted as a recruiter sorts it, newest first: a header
        // clicked, one program after another. Timed per program, and a list
        // that does not hold the table afterwards counts as failed (the read
        // outlived the answer deadline or found no free connection).
        const qint64 held = tableCount(admin);
        double slowestMs = 0;
        double totalReadMs = 0;
        int failed = 0;
        for (const auto& p : programs) {
            p->browser->state().sortColumn = sort;
            p->browser->state().sortCounter = 0;
            QElapsedTimer read;
            read.start();
            p->browser->refreshInBackground();
            waitFor([&] { return !p->browser->isRefreshing(); }, 600000);
            const double ms = read.nsecsElapsed() / 1e6;
            slowestMs = std::max(slowestMs, ms);
            totalReadMs += ms;
            failed += p->model.ids().size() == held ? 0 : 1;
        }
        const QString sorted = sort == 0 ? tag : QStringLiteral("%1_sort%2").arg(tag).arg(sort);
        if (sort == 0)
            defaultOrderReadMs = slowestMs;
        std::printf("BENCH team_sorted_read_%s ratio=%.3f slowest_ms=%.0f mean_ms=%.0f failed=%d programs=%d "
                    "records=%lld (whole read after a header click, against the default order's read; answer "
                    "deadline %d ms)\n",
                    qPrintable(sorted), defaultOrderReadMs > 0 ? slowestMs / defaultOrderReadMs : 0.0, slowestMs,
                    totalReadMs / programCount, failed, programCount, held, PgWait::answerMilliseconds);
        std::fflush(stdout);
        // Then every program reads its list at once, as after a notice of
        // "everything" (an import of more than 500 lines): each read must
        // still be answered within the deadline.
        {
            QElapsedTimer together;
            together.start();
            for (const auto& p : programs)
                p->browser->refreshInBackground();
            waitFor([&] { return allIdle(programs); }, 600000);
            int failedTogether = 0;
            for (const auto& p : programs)
                failedTogether += p->model.ids().size() == held ? 0 : 1;
            std::printf("BENCH team_sorted_reads_at_once_%s value=%d all_read_ms=%.0f programs=%d (lists not "
                        "holding the table after every program read at once; target 0)\n",
                        qPrintable(sorted), failedTogether, together.nsecsElapsed() / 1e6, programCount);
            std::fflush(stdout);
        }
        // --reads-only: the header clicks' reads alone, for every column in turn.
        if (QCoreApplication::arguments().contains(QStringLiteral("--reads-only")))
            continue;
        // Fifty sorted lists of a million read whole at every save hold the
        // server for minutes: --sorted-against-default measures a sorted view
        // against the default order's named saves of the same run instead.
        const bool againstDefault =
            sort != 0 && defaultOrderCost.cpuSeconds > 0 &&
            QCoreApplication::arguments().contains(QStringLiteral("--sorted-against-default"));
        const SaveCost baseline =
            againstDefault ? defaultOrderCost : measureSaves(programs, writer, admin, true, nextId);
        const SaveCost named = measureSaves(programs, writer, admin, false, nextId);
        if (sort == 0)
            defaultOrderCost = named;
        std::printf("BENCH team_save_server_cpu_%s ratio=%.4f cpu_s_per_save=%.4f per_program=%.5f "
                    "baseline_%s_cpu_s=%.3f programs=%d records=%d sort=%d (target per program 0.005)\n",
                    qPrintable(sorted), named.cpuSeconds / baseline.cpuSeconds, named.cpuSeconds,
                    named.cpuSeconds / programCount, againstDefault ? "default_order" : "everything",
                    baseline.cpuSeconds, programCount, recordCount, sort);
        std::printf("BENCH team_save_rows_sent_%s ratio=%.5f rows_per_save=%.1f per_program=%.1f "
                    "baseline_%s_rows=%.0f (target per program 50)\n",
                    qPrintable(sorted), named.rows / baseline.rows, named.rows, named.rows / programCount,
                    againstDefault ? "default_order" : "everything", baseline.rows);
        std::printf("BENCH team_save_all_current_%s ratio=%.3f last_program_ms=%.1f baseline_%s_ms=%.1f "
                    "(target 1500 at 50 programs)\n",
                    qPrintable(sorted), named.lastMs / baseline.lastMs, named.lastMs,
                    againstDefault ? "default_order" : "everything", baseline.lastMs);
        std::fflush(stdout);
        if (defaultConnections()) {
            std::printf("BENCH team_full_server_current_%s value=%.3f current_or_marked=%.3f programs=%d "
                        "max_connections=100 (least share of programs listing a save within 15 s, and of those "
                        "listing it or marked; target 1)\n",
                        qPrintable(sorted), named.leastCurrent, named.leastCurrentOrMarked, programCount);
            // Then, the saves over, every program catches up: its list equal to
            // the table and unmarked.
            const qint64 expected = tableCount(admin);
            QElapsedTimer caughtUp;
            caughtUp.start();
            const auto currentCount = [&] {
                int n = 0;
                for (const auto& p : programs)
                    n += p->model.ids().size() == expected && !p->browser->isLiveMarked() ? 1 : 0;
                return n;
            };
            const bool all = waitFor([&] { return currentCount() == int(programs.size()); }, 120000);
            std::printf("BENCH team_full_server_caught_up_%s value=%.3f after_ms=%.0f programs=%d (share of programs "
                        "whose list equals the table, unmarked; waited at most 120 s; target 1)\n",
                        qPrintable(sorted), double(currentCount()) / programCount,
                        all ? caughtUp.nsecsElapsed() / 1e6 : -1.0, programCount);
            std::fflush(stdout);
        }

        // Saves a quiet while apart, as a realistic day has them: the programs
        // have given back their connections and make them again to read.
        if (QCoreApplication::arguments().contains(QStringLiteral("--idle"))) {
            Pace quiet;
            quiet.saves = 3;
            quiet.quietBefore = RecordStore::idleCloseMilliseconds + 2000;
            const SaveCost idle = measureSaves(programs, writer, admin, false, nextId, OwnList::None, quiet);
            std::printf("BENCH team_save_after_idle_close_%s ratio=%.3f cpu_s_per_save=%.4f per_program=%.5f "
                        "connected_per_program=%.5f rows_per_program=%.1f last_program_ms=%.1f (saves %d s apart)\n",
                        qPrintable(sorted), idle.cpuSeconds / named.cpuSeconds, idle.cpuSeconds,
                        idle.cpuSeconds / programCount, named.cpuSeconds / programCount, idle.rows / programCount,
                        idle.lastMs, quiet.quietBefore / 1000);
            std::fflush(stdout);
        }

        // The saver's own window: the list refresh it ran after every save,
        // against its save placed as a colleague's is. Every other program
        // places the save in both rounds.
        const SaveCost refreshed = measureSaves(programs, programs.front()->db, admin, false, nextId, OwnList::Refreshed);
        const SaveCost placed = measureSaves(programs, programs.front()->db, admin, false, nextId, OwnList::Placed);
        std::printf("BENCH team_own_save_server_cpu_%s ratio=%.4f cpu_s_per_save=%.4f refreshed_cpu_s=%.4f "
                    "others_placing_cpu_s=%.4f (all programs; target for the saver 0.005)\n",
                    qPrintable(sorted), placed.cpuSeconds / refreshed.cpuSeconds, placed.cpuSeconds,
                    refreshed.cpuSeconds, named.cpuSeconds);
        std::printf("BENCH team_own_save_rows_sent_%s ratio=%.5f rows_per_save=%.1f refreshed_rows=%.0f "
                    "others_placing_rows=%.1f\n",
                    qPrintable(sorted), placed.rows / refreshed.rows, placed.rows, refreshed.rows, named.rows);
        std::fflush(stdout);
    }
    for (const auto& p : programs) {
        p->browser->state().sortColumn = 0;
        p->browser->refreshInBackground();
        waitFor([&] { return !p->browser->isRefreshing(); }, 600000);
    }

    // A colleague's import: 5,000 lines written in one transaction, one
    // statement a line, as the importer's group writes them.
    for (const auto& p : programs)
        p->rereads = 0;
    writer.execute(QStringLiteral("begin"));
    const qint64 firstImported = nextId + 1;
    for (int line = 0; line < 5000; ++line) {
        const qint64 id = ++nextId;
        writer.execute(QStringLiteral("insert into main_qvzt_com (id, addtime, yps, tel) values (?, '2026-12-16', "
                                      "'导入', ?)"),
                       {id, QStringLiteral("137%1").arg(id, 8, 10, QLatin1Char('0'))});
    }
    writer.execute(QStringLiteral("commit"));
    QElapsedTimer importTimer;
    importTimer.start();
    waitFor(
        [&] {
            for (const auto& p : programs) {
                if (p->model.idAt(0) != nextId || p->model.idAt(4999) != firstImported)
                    return false;
            }
            return true;
        },
        600000);
    waitFor([&] { return allIdle(programs); }, 600000);
    int most = 0;
    for (const auto& p : programs)
        most = std::max(most, p->rereads);
    std::printf("BENCH team_import_rereads_%s value=%d lines=5000 all_current_ms=%.0f (most whole-list reads of "
                "any program; target 1)\n",
                qPrintable(tag), most, importTimer.nsecsElapsed() / 1e6);
    std::fflush(stdout);

    // Connections per program: just after the saves, and once the programs
    // have been left alone long enough to give back what they do not need.
    writer.close();
    const double busy = double(clientConnections(admin)) / programCount;
    QElapsedTimer idle;
    idle.start();
    const int settle = RecordStore::idleCloseMilliseconds + RecordStore::sideIdleMilliseconds + 5000;
    waitFor([&] { return idle.elapsed() > settle; }, settle + 1000);
    const double left = double(clientConnections(admin)) / programCount;
    std::printf(
        "BENCH team_connections_%s value=%.2f after_saves_per_program=%.2f programs=%d (idle connections per "
        "program, after %d s alone; target 1)\n",
        qPrintable(tag), left, busy, programCount, settle / 1000);
    std::fflush(stdout);
}

void run(int recordCount)
{
    // --records=N measures at that size alone (the million takes a while).
    for (const QString& argument : QCoreApplication::arguments()) {
        if (argument.startsWith(QStringLiteral("--records=")) && argument.mid(10).toInt() != recordCount)
            return;
    }
    RecordStore admin;
    bool ready = admin.openServer(server->connectionString()) &&
                 TeamDatabase::prepare(admin) == TeamDatabase::Prepared::Ready &&
                 admin.execute(QStringLiteral("create extension if not exists pg_stat_statements")) &&
                 admin.execute(QStringLiteral("truncate main_qvzt_com"));
    // A hundred thousand a statement: each must be answered within the program's bound.
    constexpr int perStatement = 100000;
    for (int first = 1; ready && first <= recordCount; first += perStatement) {
        ready = admin.execute(
            QStringLiteral("insert into main_qvzt_com (id, addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
                           "select i, format('2024-%s-%s', lpad((i % 12 + 1)::text, 2, '0'), "
                           "lpad((i % 28 + 1)::text, 2, '0')), '主体' || (i % 7), '邀约' || (i % 5), "
                           "'应聘者' || i, '138' || lpad(i::text, 8, '0'), '面试' || (i % 4), "
                           "case when i % 3 = 0 then '是' else '否' end, '备注' || (i % 11), "
                           "case when i % 5 = 0 then '是' else '否' end from generate_series(?::int, ?::int) i"),
            {first, qMin(recordCount, first + perStatement - 1)});
    }
    if (!ready || !admin.execute(QStringLiteral("vacuum analyze main_qvzt_com"))) {
        std::printf("bench_team_scale: no server to measure on: %s\n", qPrintable(admin.lastError()));
        return;
    }
    qint64 nextId = recordCount;
    QList<int> counts = {10, 50};
    for (const QString& argument : QCoreApplication::arguments()) {
        if (argument.startsWith(QStringLiteral("--programs="))) {
            counts.clear();
            for (const QString& n : argument.mid(11).split(QLatin1Char(',')))
                counts.append(n.toInt());
        }
    }
    for (const int n : counts)
        runWith(recordCount, n, admin, nextId);
}

}  // namespace

int main(int argc, char* argv[])
{
    server = std::make_unique<PgTestServer>();
    if (!server->isValid()) {
        std::printf("bench_team_scale: the server did not start: %s\n", qPrintable(server->errorText()));
        return 1;
    }
    {
        // Room for fifty programs (unless the server's default is measured),
        // and the statistics of what each statement sent.
        RecordStore admin;
        admin.openServer(server->connectionString());
        const bool serverDefault =
            std::any_of(argv + 1, argv + argc, [](const char* a) { return qstrcmp(a, "--default-connections") == 0; });
        if (!serverDefault)
            admin.execute(QStringLiteral("alter system set max_connections = 300"));
        admin.execute(QStringLiteral("alter system set shared_preload_libraries = 'pg_stat_statements'"));
    }
    if (!server->stop() || !server->start()) {
        std::printf("bench_team_scale: the server did not start again: %s\n", qPrintable(server->errorText()));
        return 1;
    }
    const int result = BenchSupport::runAtSizes(argc, argv, run);
    server.reset();
    return result;
}
