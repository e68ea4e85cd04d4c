// Team mode on a private local PostgreSQL server (started as the tests start
// theirs, Unix socket only): the list refresh of 100,000 records (1,000,000 with
// --million) against a raw libpq loop over the same statement, and the CSV
// import of 20,000 lines (10,000 new applicants, 10,000 stored ones) against the
// same statements sent by libpq in one transaction. The server runs with
// fsync=off like the tests' one; --durable keeps fsync on. Also the peak of
// resident memory above the filled window during a refresh and during the
// export of the view, which walk every record.
#include <libpq-fe.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "BenchSupport.h"
#include "ImportLines.h"
#include "PgTestServer.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "browser/ViewCommands.h"
#include "exchange/CsvImporter.h"
#include "common/GbkCodec.h"
#include "store/RecordStore.h"
#include "store/TeamDatabase.h"

namespace {

constexpr int importLines = 20000;

std::unique_ptr<PgTestServer> server;

double msSince(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// The records of the list benchmarks, spelled for PostgreSQL, kept in a template
// table each import run starts again from.
bool fillTemplate(RecordStore& db, int count)
{
    return db.execute(QStringLiteral("drop table if exists bench_template")) &&
           db.execute(BenchSupport::serverTemplateStatement(), {count});
}

bool resetRecords(RecordStore& db)
{
    return db.execute(QStringLiteral("truncate main_qvzt_com")) &&
           db.execute(QStringLiteral("insert into main_qvzt_com (id, addtime, zt, yys, yps, tel, msr, yndg, bs, "
                                     "yngs) select * from bench_template")) &&
           // The ids came from the template: new records take theirs after them.
           db.execute(QStringLiteral("select setval(pg_get_serial_sequence('main_qvzt_com', 'id'), max(id)) "
                                     "from main_qvzt_com")) &&
           db.execute(QStringLiteral("analyze main_qvzt_com"));
}

// The default view's statement walked with libpq, every column read.
double rawRefreshMs(const QString& connection, const char* sql, size_t* bytes)
{
    PGconn* conn = PQconnectdb(connection.toUtf8().constData());
    QElapsedTimer timer;
    timer.start();
    PGresult* result = PQexec(conn, sql);
    size_t read = 0;
    const int rows = PQntuples(result);
    const int columns = PQnfields(result);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            read += std::strlen(PQgetvalue(result, r, c));
    }
    const double ms = msSince(timer);
    PQclear(result);
    PQfinish(conn);
    *bytes = read;
    return ms;
}

using ImportLines::csvBytes;
using ImportLine = ImportLines::Line;

// The importer's count and write statements, prepared once and sent for every
// line inside one transaction.
double rawImportMs(const QString& connection, const QList<ImportLine>& lines, int* added, int* updated)
{
    PGconn* conn = PQconnectdb(connection.toUtf8().constData());
    PQsetClientEncoding(conn, "UTF8");
    PQclear(PQprepare(conn, "count", "select id from main_qvzt_com where yps = $1 and tel = $2", 2, nullptr));
    PQclear(PQprepare(conn, "insert",
                      "insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
                      "values ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
                      9, nullptr));
    PQclear(PQprepare(conn, "update",
                      "update main_qvzt_com set addtime = $1, zt = $2, yys = $3, msr = $4, yndg = $5, bs = $6, "
                      "yngs = $7 where yps = $8 and tel = $9",
                      9, nullptr));
    QElapsedTimer timer;
    timer.start();
    PQclear(PQexec(conn, "begin"));
    *added = 0;
    *updated = 0;
    for (const ImportLine& l : lines) {
        const QByteArray u[] = {l.date.toUtf8(), l.zt.toUtf8(),   l.yys.toUtf8(), l.yps.toUtf8(), l.tel.toUtf8(),
                                l.msr.toUtf8(),  l.yndg.toUtf8(), l.bs.toUtf8(),  l.yngs.toUtf8()};
        const char* key[] = {u[3].constData(), u[4].constData()};
        PGresult* count = PQexecPrepared(conn, "count", 2, key, nullptr, nullptr, 0);
        const int matching = PQntuples(count);
        PQclear(count);
        if (matching == 0) {
            const char* values[9];
            for (int i = 0; i < 9; ++i)
                values[i] = u[i].constData();
            PGresult* r = PQexecPrepared(conn, "insert", 9, values, nullptr, nullptr, 0);
            *added += PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
        } else {
            const char* values[] = {u[0].constData(), u[1].constData(), u[2].constData(),
                                    u[5].constData(), u[6].constData(), u[7].constData(),
                                    u[8].constData(), u[3].constData(), u[4].constData()};
            PGresult* r = PQexecPrepared(conn, "update", 9, values, nullptr, nullptr, 0);
            *updated += PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
        }
    }
    PQclear(PQexec(conn, "commit"));
    const double ms = msSince(timer);
    PQfinish(conn);
    return ms;
}

// Runs command, then waits for the list refresh it leads to.
double refreshMs(std::unique_ptr<Workbench>& workbench, const std::function<void()>& command)
{
    // The start-up makes the workbench whose refresh it waits for; the refresh
    // ends by a queued signal, so a spy made right after the command hears it.
    std::optional<QSignalSpy> finished;
    if (workbench)
        finished.emplace(&workbench->browser(), &RecordBrowser::refreshFinished);
    QElapsedTimer timer;
    timer.start();
    command();
    if (!workbench)
        return msSince(timer);
    if (!finished)
        finished.emplace(&workbench->browser(), &RecordBrowser::refreshFinished);
    while (finished->isEmpty() && timer.elapsed() < 600000)
        finished->wait(1000);
    return msSince(timer);
}

void run(int recordCount)
{
    const QString tag = recordCount >= 1000000 ? QStringLiteral("1m") : QStringLiteral("%1k").arg(recordCount / 1000);
    const QString connection = server->connectionString();
    QTemporaryDir dir;
    RecordStore setup;
    if (!setup.openServer(connection) || TeamDatabase::prepare(setup) != TeamDatabase::Prepared::Ready ||
        !fillTemplate(setup, recordCount) || !resetRecords(setup)) {
        std::printf("bench_team: no server to measure on: %s\n", qPrintable(setup.lastError()));
        return;
    }

    // The list refresh, through the main window in team mode, best of three taken
    // in turns with the raw loop.
    QDir(dir.path()).mkpath(QStringLiteral("date"));
    QFile conf(TeamDatabase::configPath(dir.path()));
    conf.open(QIODevice::WriteOnly);
    conf.write(connection.toUtf8() + '\n');
    conf.close();
    double refresh = 0;
    double raw = 0;
    double rawListed = 0;
    size_t bytes = 0;
    int rows = 0;
    long refreshPeak = 0;
    long exportPeak = 0;
    double exportMs = 0;
    {
        RecordStore db;
        BenchSupport::BenchPrompts prompts(dir.filePath(QStringLiteral("导出.csv")));
        MainWindow window;
        std::unique_ptr<Workbench> workbench;
        const auto start = [&] {
            const StoreOpening::Opened opened = Workbench::openStore(db, prompts, dir.path());
            if (opened.ok) {
                workbench = std::make_unique<Workbench>(db, opened, window, prompts, dir.path());
                workbench->start();
            }
        };
        window.show();
        QCoreApplication::processEvents();
        refreshMs(workbench, start);
        for (int round = 0; round < 3; ++round) {
            const double again =
                refreshMs(workbench, [&] { workbench->viewCommands().showStatus(ViewCommands::AllRecords); });
            const double rawAgain = rawRefreshMs(connection, "select * from main_qvzt_com order by id desc", &bytes);
            const double listedAgain =
                rawRefreshMs(connection, "select id, yndg, yngs from main_qvzt_com order by id desc", &bytes);
            refresh = round == 0 ? again : std::min(refresh, again);
            raw = round == 0 ? rawAgain : std::min(raw, rawAgain);
            rawListed = round == 0 ? listedAgain : std::min(rawListed, listedAgain);
        }
        rows = window.recordModel()->rowCount();
        const long before = ProcessMemory::resetPeak();
        refreshMs(workbench, [&] { workbench->viewCommands().showStatus(ViewCommands::AllRecords); });
        refreshPeak = ProcessMemory::statusKilobytes("VmHWM:") - before;
        const long beforeExport = ProcessMemory::resetPeak();
        exportMs = refreshMs(workbench, [&] { window.exportViewAction()->trigger(); });
        exportPeak = ProcessMemory::statusKilobytes("VmHWM:") - beforeExport;
    }
    std::printf(
        "BENCH team_refresh_%s ratio=%.2f rows=%d refresh_ms=%.1f raw_libpq_loop_ms=%.1f "
        "raw_listed_columns_ms=%.1f (limit 3)\n",
        qPrintable(tag), refresh / raw, rows, refresh, raw, rawListed);
    std::printf("BENCH team_walk_memory_%s value=%.1fMB rows=%d refresh_peak_mb=%.1f view_export_peak_mb=%.1f "
                "view_export_ms=%.1f (resident peak above the filled window)\n",
                qPrintable(tag), ProcessMemory::megabytes(std::max(refreshPeak, exportPeak)), rows,
                ProcessMemory::megabytes(refreshPeak), ProcessMemory::megabytes(exportPeak), exportMs);
    std::fflush(stdout);

    // The import, each side on a fresh copy of the same records.
    const QList<ImportLine> lines = ImportLines::make(importLines, recordCount, importLines / 2);
    const QByteArray csv = csvBytes(lines);
    int rawAdded = 0;
    int rawUpdated = 0;
    resetRecords(setup);
    const double rawImport = rawImportMs(connection, lines, &rawAdded, &rawUpdated);
    resetRecords(setup);
    RecordStore db;
    db.openServer(connection);
    CsvImporter importer(db);
    QElapsedTimer timer;
    timer.start();
    importer.run(csv, [](const CsvImporter::Counts&) {});
    const double imported = msSince(timer);
    const CsvImporter::Counts& counts = importer.counts();
    std::printf(
        "BENCH team_import_%s ratio=%.2f lines=%d import_ms=%.1f raw_libpq_one_transaction_ms=%.1f "
        "added=%d updated=%d failed=%d raw_added=%d raw_updated=%d fsync=%s (limit 5)\n",
        qPrintable(tag), imported / rawImport, int(lines.size()), imported, rawImport, counts.added, counts.updated,
        counts.addFailed + counts.updateFailed, rawAdded, rawUpdated,
        QCoreApplication::arguments().contains(QStringLiteral("--durable")) ? "on" : "off");
    std::fflush(stdout);
    setup.execute(QStringLiteral("drop table bench_template"));
}

}  // namespace

int main(int argc, char* argv[])
{
    bool durable = false;
    for (int i = 1; i < argc; ++i)
        durable = durable || qstrcmp(argv[i], "--durable") == 0;
    server = std::make_unique<PgTestServer>(durable);
    if (!server->isValid()) {
        std::printf("bench_team: the server did not start: %s\n", qPrintable(server->errorText()));
        return 1;
    }
    const int result = BenchSupport::runAtSizes(argc, argv, run);
    server.reset();
    return result;
}
