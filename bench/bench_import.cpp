// The CSV import of 20,000 lines (10,000 new applicants, 10,000 stored ones) into
// 100,000 records (1,000,000 with --million), against the same count-then-write
// statements run by the raw SQLite C API inside one transaction; the UI thread's
// longest stall while the real menu command imports the same file. "--before [lines]" also measures the
// import on a database without the applicant index and the write-ahead log.
#include <sqlite3.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "BenchRuns.h"
#include "BenchSupport.h"
#include "ImportLines.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "common/Prompts.h"
#include "exchange/CsvImporter.h"
#include "exchange/ExchangeCommands.h"
#include "store/DatabaseFile.h"
#include "store/DatabaseTuning.h"
#include "common/GbkCodec.h"
#include "store/RecordStore.h"

namespace {

// 100,000 stored records, or 1,000,000 with --million.
int recordCount = 100000;
constexpr int newApplicants = 10000;
constexpr int storedApplicants = 10000;

using ImportLines::csvBytes;
using CsvLine = ImportLines::Line;
using BenchRuns::freshCopy;

void bindText(sqlite3_stmt* stmt, int index, const QByteArray& utf8)
{
    sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// The same statements, prepared once, one transaction around all lines.
double rawImportMs(const QString& path, const QList<CsvLine>& lines)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "create index if not exists main_qvzt_com_yps_tel on main_qvzt_com (yps, tel)", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    const QByteArray checkpoint = "PRAGMA wal_autocheckpoint=" + QByteArray::number(DatabaseTuning::checkpointPages);
    sqlite3_exec(db, checkpoint.constData(), nullptr, nullptr, nullptr);

    struct Utf8Line {
        QByteArray date, zt, yys, yps, tel, msr, yndg, bs, yngs;
    };
    QList<Utf8Line> utf8;
    for (const CsvLine& l : lines) {
        utf8.append({l.date.toUtf8(), l.zt.toUtf8(), l.yys.toUtf8(), l.yps.toUtf8(), l.tel.toUtf8(), l.msr.toUtf8(),
                     l.yndg.toUtf8(), l.bs.toUtf8(), l.yngs.toUtf8()});
    }

    sqlite3_stmt* count = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "select id from main_qvzt_com where yps = ? and tel = ?", -1, &count, nullptr);
    sqlite3_prepare_v2(db,
                       "insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
                       "values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    sqlite3_prepare_v2(db,
                       "update main_qvzt_com set addtime = ?, zt = ?, yys = ?, msr = ?, yndg = ?, bs = ?, yngs = ? "
                       "where yps = ? and tel = ?",
                       -1, &update, nullptr);

    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    int added = 0, updated = 0;
    for (const Utf8Line& l : utf8) {
        bindText(count, 1, l.yps);
        bindText(count, 2, l.tel);
        int matching = 0;
        while (sqlite3_step(count) == SQLITE_ROW)
            ++matching;
        sqlite3_reset(count);
        if (matching == 0) {
            const QByteArray* values[] = {&l.date, &l.zt, &l.yys, &l.yps, &l.tel, &l.msr, &l.yndg, &l.bs, &l.yngs};
            for (int i = 0; i < 9; ++i)
                bindText(insert, i + 1, *values[i]);
            added += sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        } else {
            const QByteArray* values[] = {&l.date, &l.zt, &l.yys, &l.msr, &l.yndg, &l.bs, &l.yngs, &l.yps, &l.tel};
            for (int i = 0; i < 9; ++i)
                bindText(update, i + 1, *values[i]);
            updated += sqlite3_step(update) == SQLITE_DONE;
            sqlite3_reset(update);
        }
    }
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    const double ms = timer.nsecsElapsed() / 1e6;
    sqlite3_finalize(count);
    sqlite3_finalize(insert);
    sqlite3_finalize(update);
    sqlite3_close(db);
    if (added != newApplicants || updated != storedApplicants)
        std::printf("raw import: added %d, updated %d\n", added, updated);
    return ms;
}

// The importer on its own, on a database opened as the program opens it (tuned)
// or as a plain file (no index, rollback journal with full sync).
double importerMs(const QString& path, const QByteArray& bytes, bool tuned, CsvImporter::Counts* counts)
{
    RecordStore db;
    db.open(path, false);
    if (tuned)
        DatabaseTuning::apply(db);
    CsvImporter importer(db);
    QElapsedTimer timer;
    timer.start();
    importer.run(bytes, [](const CsvImporter::Counts&) {});
    // As the import command does when it ends.
    db.checkpoint();
    const double ms = timer.nsecsElapsed() / 1e6;
    *counts = importer.counts();
    return ms;
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--million")))
        recordCount = 1000000;
    const char* const tag = recordCount >= 1000000 ? "_1m" : "";
    const qsizetype beforeAt = args.indexOf(QStringLiteral("--before"));
    const int beforeLines = beforeAt < 0 ? 0 : args.value(beforeAt + 1, QStringLiteral("2000")).toInt();

    QTemporaryDir dir;
    const QString templateDir = dir.filePath(QStringLiteral("template"));
    DatabaseFile::ensure(templateDir);
    const QString templatePath = DatabaseFile::databasePath(templateDir);
    {
        RecordStore db;
        db.open(templatePath, false);
        db.execute(BenchSupport::fillStatement(recordCount));
    }

    const QList<CsvLine> lines = ImportLines::make(newApplicants + storedApplicants, recordCount, storedApplicants);
    const QByteArray bytes = csvBytes(lines);
    const QString runDir = dir.filePath(QStringLiteral("run"));

    // Best of three for each side, taken in turns, so a busy moment of the
    // machine does not land on one side only.
    double raw = 0;
    double ours = 0;
    CsvImporter::Counts counts;
    for (int round = 0; round < 3; ++round) {
        const double rawRound = rawImportMs(freshCopy(templatePath, runDir), lines);
        const double oursRound = importerMs(freshCopy(templatePath, runDir), bytes, true, &counts);
        raw = round == 0 ? rawRound : std::min(raw, rawRound);
        ours = round == 0 ? oursRound : std::min(ours, oursRound);
    }
    std::printf(
        "BENCH import%s ratio=%.2f lines=%d records=%d import_ms=%.1f raw_one_transaction_ms=%.1f "
        "added=%d updated=%d failed=%d\n",
        tag, ours / raw, int(lines.size()), recordCount, ours, raw, counts.added, counts.updated,
        counts.addFailed + counts.updateFailed);

    if (beforeLines > 0) {
        // The plain file: every line scans the table for its applicant and syncs
        // the disk on commit. Measured on the first lines only; the raw figure is
        // for the same lines.
        const QList<CsvLine> some = lines.mid(0, beforeLines);
        const QByteArray someBytes = csvBytes(some);
        const double rawSome = rawImportMs(freshCopy(templatePath, runDir), some);
        const double plain = importerMs(freshCopy(templatePath, runDir), someBytes, false, &counts);
        std::printf("BENCH import_untuned ratio=%.2f lines=%d records=%d import_ms=%.1f raw_one_transaction_ms=%.1f\n",
                    plain / rawSome, int(some.size()), recordCount, plain, rawSome);
    }

    // The real menu command on the program's window, a 1 ms timer measuring the
    // UI thread's stalls until the import and its closing list refresh are done.
    const QString windowDir = dir.filePath(QStringLiteral("window"));
    freshCopy(templatePath, windowDir);
    const QString csvPath = dir.filePath(QStringLiteral("import.csv"));
    {
        QFile csv(csvPath);
        csv.open(QIODevice::WriteOnly);
        csv.write(bytes);
    }
    RecordStore db;
    BenchSupport::BenchPrompts prompts(csvPath);
    MainWindow window;
    const StoreOpening::Opened opened = Workbench::openStore(db, prompts, windowDir);
    if (!opened.ok)
        return 1;
    Workbench workbench(db, opened, window, prompts, windowDir);
    workbench.start();
    window.show();
    QSignalSpy startup(&workbench.browser(), &RecordBrowser::refreshFinished);
    startup.wait(60000);

    auto* commands = &workbench.exchangeCommands();
    QSignalSpy imported(commands, &ExchangeCommands::importFinished);
    QSignalSpy refreshed(&workbench.browser(), &RecordBrowser::refreshFinished);
    double longest = 0;
    double longestDuringImport = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        if (imported.isEmpty())
            longestDuringImport = longest;
        sinceTick.restart();
    });
    QElapsedTimer total;
    total.start();
    sinceTick.start();
    ticker.start();
    window.importAction()->trigger();
    while (imported.isEmpty() && total.elapsed() < 600000)
        imported.wait(1000);
    const double importMs = total.nsecsElapsed() / 1e6;
    while (refreshed.isEmpty() && total.elapsed() < 600000)
        refreshed.wait(1000);
    ticker.stop();
    std::printf(
        "BENCH import_ui_gap%s value=%.1fms lines=%d import_ms=%.1f with_closing_refresh_ms=%.1f "
        "gap_before_refresh=%.1fms status=\"%s\"\n",
        tag, longest, int(lines.size()), importMs, total.nsecsElapsed() / 1e6, longestDuringImport,
        qPrintable(window.leftStatus()->text()));
    return 0;
}
