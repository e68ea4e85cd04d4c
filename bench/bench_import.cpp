// The CSV import of 20,000 lines (10,000 new applicants, 10,000 stored ones) into
// 100,000 records (1,000,000 with --million), against the same count-then-write
// statements run by the raw SQLite C API inside one transaction; the UI thread's
// longest stall while the real menu command imports the same file. "--before [lines]" also measures the
// import on a database without the applicant index and the write-ahead log.
// Then the menu commands as a user starts them (导入CSV表格 and 从Excel导入…, the
// file chosen through the scripted prompts, with the undo journal and the
// automatic backup's check, no backup due) against the floor: the same file read,
// cut and applied through the SQLite C API alone in one transaction, making the
// identical table; and the CSV command once more with the window's connection
// recording no history. "--menu-only" stops after the menu commands.
#include <sqlite3.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCryptographicHash>
#include <QDateTime>

#include <algorithm>
#include <array>
#include <cstdio>

#include "BenchRuns.h"
#include "BenchSupport.h"
#include "ImportLines.h"
#include "ScriptedPrompts.h"
#include "StoreAccess.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "common/GbkCodec.h"
#include "common/Prompts.h"
#include "common/RecordText.h"
#include "editing/AutoBackupPolicy.h"
#include "exchange/CsvImporter.h"
#include "exchange/ImportCommands.h"
#include "store/DatabaseFile.h"
#include "store/DatabaseTuning.h"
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

// A file opened by the C API as the program tunes its own (index, log, sync,
// log size), with the import's three statements prepared: the raw baselines'.
struct RawImport {
    explicit RawImport(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "create index if not exists main_qvzt_com_yps_tel on main_qvzt_com (yps, tel)", nullptr,
                     nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        const QByteArray checkpoint =
            "PRAGMA wal_autocheckpoint=" + QByteArray::number(DatabaseTuning::checkpointPages);
        sqlite3_exec(db, checkpoint.constData(), nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "select id from main_qvzt_com where yps = ? and tel = ?", -1, &count, nullptr);
        sqlite3_prepare_v2(db,
                           "insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
                           "values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &insert, nullptr);
        sqlite3_prepare_v2(db,
                           "update main_qvzt_com set addtime = ?, zt = ?, yys = ?, msr = ?, yndg = ?, bs = ?, "
                           "yngs = ? where yps = ? and tel = ?",
                           -1, &update, nullptr);
    }
    ~RawImport()
    {
        sqlite3_finalize(count);
        sqlite3_finalize(insert);
        sqlite3_finalize(update);
        sqlite3_close(db);
    }
    RawImport(const RawImport&) = delete;
    RawImport& operator=(const RawImport&) = delete;

    sqlite3* db = nullptr;
    sqlite3_stmt* count = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* update = nullptr;
};

// The same statements, prepared once, one transaction around all lines.
double rawImportMs(const QString& path, const QList<CsvLine>& lines)
{
    RawImport raw(path);
    sqlite3* const db = raw.db;
    sqlite3_stmt* const count = raw.count;
    sqlite3_stmt* const insert = raw.insert;
    sqlite3_stmt* const update = raw.update;

    struct Utf8Line {
        QByteArray date, zt, yys, yps, tel, msr, yndg, bs, yngs;
    };
    QList<Utf8Line> utf8;
    for (const CsvLine& l : lines) {
        utf8.append({l.date.toUtf8(), l.zt.toUtf8(), l.yys.toUtf8(), l.yps.toUtf8(), l.tel.toUtf8(), l.msr.toUtf8(),
                     l.yndg.toUtf8(), l.bs.toUtf8(), l.yngs.toUtf8()});
    }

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

// The file as the floor applies it: read whole, decoded, cut into lines and
// fields, each line looked up by applicant and telephone and added or updated,
// all in one transaction, the log then copied into the file as the command
// does at its end. The statements are prepared before the clock starts.
double rawFloorMs(const QString& dbPath, const QString& csvPath, int* added, int* updated)
{
    RawImport raw(dbPath);
    sqlite3* const db = raw.db;
    sqlite3_stmt* const find = raw.count;
    sqlite3_stmt* const insert = raw.insert;
    sqlite3_stmt* const update = raw.update;
    *added = 0;
    *updated = 0;

    QElapsedTimer timer;
    timer.start();
    QFile file(csvPath);
    file.open(QIODevice::ReadOnly);
    const QString text = Gbk::decode(file.readAll());
    const QStringView all(text);
    const QByteArray yes = QStringLiteral("是").toUtf8();
    const QByteArray no = QStringLiteral("否").toUtf8();
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    qsizetype at = all.indexOf(u"\r\n") + 2;  // past the header line
    while (at > 1 && at < all.size()) {
        qsizetype end = all.indexOf(u"\r\n", at);
        if (end < 0)
            end = all.size();
        const QStringView line = all.sliced(at, end - at);
        at = end + 2;
        std::array<QStringView, 11> fields;
        int count = 0;
        for (qsizetype from = 0; count < 11 && from <= line.size(); ++count) {
            qsizetype comma = line.indexOf(u',', from);
            if (comma < 0)
                comma = line.size();
            fields[size_t(count)] = line.sliced(from, comma - from);
            from = comma + 1;
        }
        if (count < 11)
            continue;
        std::array<QByteArray, 9> utf8;  // addtime, zt, yys, yps, tel, msr, yndg, bs, yngs
        utf8[0] = fields[1].toUtf8();
        for (int field = 3; field <= 10; ++field)
            utf8[size_t(field - 2)] = fields[size_t(field)].toUtf8();
        utf8[6] = fields[8] == u"是" ? yes : no;
        utf8[8] = fields[10] == u"是" ? yes : no;
        bindText(find, 1, utf8[3]);
        bindText(find, 2, utf8[4]);
        const bool stored = sqlite3_step(find) == SQLITE_ROW;
        sqlite3_reset(find);
        if (!stored) {
            utf8[0] = RecordText::storageDateText(RecordText::readDay(fields[1])).toUtf8();
            for (int i = 0; i < 9; ++i)
                bindText(insert, i + 1, utf8[size_t(i)]);
            *added += sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        } else {
            for (int i = 0; const int column : {0, 1, 2, 5, 6, 7, 8, 3, 4})
                bindText(update, ++i, utf8[size_t(column)]);
            *updated += sqlite3_step(update) == SQLITE_DONE;
            sqlite3_reset(update);
        }
    }
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    return timer.nsecsElapsed() / 1e6;
}

// The floor as a short script writes it, in Debian's Python (csv and sqlite3,
// one transaction): the milliseconds it tells, 0 when it did not run.
double pythonFloorMs(const QString& dbPath, const QString& csvPath, int* added, int* updated)
{
    QProcess python;
    python.start(QStringLiteral(DEBIAN_PYTHON3),
                 {QStringLiteral(IMPORT_FLOOR_SCRIPT), dbPath, csvPath, QString::number(DatabaseTuning::checkpointPages)});
    if (!python.waitForFinished(300000) || python.exitCode() != 0) {
        std::printf("python floor failed: %s\n", python.readAllStandardError().constData());
        return 0;
    }
    const QList<QByteArray> told = python.readAllStandardOutput().trimmed().split(' ');
    if (told.size() != 3)
        return 0;
    *added = told[1].toInt();
    *updated = told[2].toInt();
    return told[0].toDouble();
}

// Every record of the file, in id order, as one digest: two imports that made
// the identical table give the same one.
QByteArray tableDigest(const QString& dbPath)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "select * from main_qvzt_com order by id", -1, &stmt, nullptr);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            hash.addData(QByteArrayView(text ? text : "\x01null", text ? sqlite3_column_bytes(stmt, c) : 6));
            hash.addData(QByteArrayView("\0", 1));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows == 0 ? QByteArray() : hash.result().toHex().left(16);
}

// The scripted prompts, noting the moment the chosen file is handed back: the
// command's clock starts there, the user's time in the dialog is not its own.
class ClockedPrompts final : public Prompts {
public:
    explicit ClockedPrompts(ScriptedPrompts& script) : m_script(script) {}
    void notice(QWidget* parent, const QString& title, const QString& text) override
    {
        m_script.notice(parent, title, text);
    }
    void error(QWidget* parent, const QString& title, const QString& text) override
    {
        std::printf("error shown: %s\n", qPrintable(text));
        m_script.error(parent, title, text);
    }
    bool question(QWidget* parent, const QString& title, const QString& text) override
    {
        return m_script.question(parent, title, text);
    }
    bool yesNo(QWidget* parent, const QString& title, const QString& text) override
    {
        return m_script.yesNo(parent, title, text);
    }
    QString chooseFile(QWidget* parent, const FileRequest& request) override
    {
        const QString path = m_script.chooseFile(parent, request);
        m_accepted.start();
        return path;
    }
    bool choosePrinter(QWidget* parent, QPrinter& printer) override { return m_script.choosePrinter(parent, printer); }
    const QElapsedTimer& accepted() const { return m_accepted; }

private:
    ScriptedPrompts& m_script;
    QElapsedTimer m_accepted;
};

struct MenuRun {
    double ms = 0;
    QString status;
    QByteArray digest;
    qint64 historyRows = 0;  // rows of the records' history the import left
};

// Takes the connection's history triggers away, so that the same window on the
// same connection imports without recording its changes; false when there
// were none to take.
bool dropHistoryTriggers(RecordStore& db)
{
    sqlite3* handle = StoreAccess::fileHandle(db);
    if (!handle)
        return false;
    QList<QByteArray> names;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(handle, "select name from temp.sqlite_master where type = 'trigger'", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        names.append(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    for (const QByteArray& name : names)
        sqlite3_exec(handle, ("drop trigger temp.\"" + name + "\"").constData(), nullptr, nullptr, nullptr);
    return !names.isEmpty();
}

// Rows of the records' history in the file; 0 where it has none.
qint64 historyRows(const QString& dbPath)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    qint64 rows = 0;
    for (const char* table : {"tarsin_history", "tarsin_history_fields"}) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, (QByteArray("select count(*) from ") + table).constData(), -1, &stmt, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            rows += sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

// One menu import on a fresh copy of the records in a fresh window, started when
// the window has settled (its index built, the telephone index read), from the
// chosen file's acceptance to the final counts in the status bar. A backup taken
// a moment before makes the automatic one not due, so its check alone runs.
MenuRun menuImport(const QString& templatePath, const QString& dir, const QString& filePath, bool workbook,
                   bool history = true)
{
    MenuRun run;
    const QString dbPath = freshCopy(templatePath, dir);
    const QString backups = AutoBackupPolicy::folder(dir);
    QDir(backups).removeRecursively();
    QDir().mkpath(backups);
    QFile recent(QDir(backups).filePath(AutoBackupPolicy::fileName(QDateTime::currentDateTime())));
    recent.open(QIODevice::WriteOnly);
    recent.close();
    {
        ScriptedPrompts script;
        ClockedPrompts prompts(script);
        RecordStore db;
        MainWindow window;
        const StoreOpening::Opened opened = Workbench::openStore(db, prompts, dir);
        if (!opened.ok)
            return run;
        Workbench workbench(db, opened, window, prompts, dir);
        QSignalSpy startup(&workbench.browser(), &RecordBrowser::refreshFinished);
        workbench.start();
        window.show();
        startup.wait(60000);
        QElapsedTimer settle;
        settle.start();
        while ((!db.isSettled() || !workbench.telephoneIndex().isReady()) && settle.elapsed() < 60000)
            QTest::qWait(20);
        QCoreApplication::processEvents();
        if (!history && !dropHistoryTriggers(db)) {
            std::printf("no history to turn off\n");
            return run;
        }

        auto* commands = &workbench.importCommands();
        double endedMs = -1;
        // The event loop sleeps between events, as the window's does.
        QEventLoop untilEnded;
        QObject::connect(commands, &ImportCommands::importFinished, commands, [&] {
            endedMs = prompts.accepted().nsecsElapsed() / 1e6;
            untilEnded.quit();
        });
        QTimer::singleShot(600000, &untilEnded, &QEventLoop::quit);
        QSignalSpy refreshed(&workbench.browser(), &RecordBrowser::refreshFinished);
        script.queueFileName(filePath);
        (workbook ? window.importWorkbookAction() : window.importAction())->trigger();
        if (endedMs < 0)
            untilEnded.exec();
        QElapsedTimer waited;
        waited.start();
        run.ms = endedMs;
        run.status = window.leftStatus()->text();
        // The closing refresh, not timed, before the window goes.
        while (refreshed.isEmpty() && waited.elapsed() < 600000)
            refreshed.wait(1000);
    }
    run.digest = tableDigest(dbPath);
    run.historyRows = historyRows(dbPath);
    return run;
}

void benchMenu(const QString& templatePath, const QString& folder, const QList<CsvLine>& lines, const QByteArray& bytes)
{
    const QString csvPath = QDir(folder).filePath(QStringLiteral("menu.csv"));
    {
        QFile csv(csvPath);
        csv.open(QIODevice::WriteOnly);
        csv.write(bytes);
    }
    const QString workbookPath = QDir(folder).filePath(QStringLiteral("menu.xlsx"));
    ImportLines::writeWorkbook(lines, workbookPath);
    const QString runDir = QDir(folder).filePath(QStringLiteral("menu"));

    // Best of three for each, taken in turns.
    double floor = 0;
    double pythonFloor = 0;
    QByteArray pythonDigest;
    MenuRun csv;
    MenuRun csvNoHistory;
    MenuRun workbook;
    QByteArray floorDigest;
    int added = 0;
    int updated = 0;
    for (int round = 0; round < 3; ++round) {
        const QString floorDb = freshCopy(templatePath, runDir);
        const double floorRound = rawFloorMs(floorDb, csvPath, &added, &updated);
        floorDigest = tableDigest(floorDb);
        const QString pythonDb = freshCopy(templatePath, runDir);
        int pythonAdded = 0;
        int pythonUpdated = 0;
        const double pythonRound = pythonFloorMs(pythonDb, csvPath, &pythonAdded, &pythonUpdated);
        pythonDigest = tableDigest(pythonDb);
        if (pythonRound <= 0 || pythonAdded + pythonUpdated != int(lines.size())) {
            std::printf("python floor round %d applied %d of %d lines\n", round, pythonAdded + pythonUpdated,
                        int(lines.size()));
            std::exit(1);
        }
        pythonFloor = round == 0 ? pythonRound : std::min(pythonFloor, pythonRound);
        const MenuRun csvRound = menuImport(templatePath, runDir, csvPath, false);
        const MenuRun workbookRound = menuImport(templatePath, runDir, workbookPath, true);
        const MenuRun noHistoryRound = menuImport(templatePath, runDir, csvPath, false, false);
        if (floorRound <= 0 || csvRound.ms <= 0 || workbookRound.ms <= 0 || noHistoryRound.ms <= 0) {
            std::printf("menu import round %d did not run\n", round);
            std::exit(1);
        }
        floor = round == 0 ? floorRound : std::min(floor, floorRound);
        if (round == 0 || csvRound.ms < csv.ms)
            csv = csvRound;
        if (round == 0 || workbookRound.ms < workbook.ms)
            workbook = workbookRound;
        if (round == 0 || noHistoryRound.ms < csvNoHistory.ms)
            csvNoHistory = noHistoryRound;
    }
    if (added + updated != int(lines.size()) || floorDigest.isEmpty()) {
        std::printf("floor applied %d of %d lines\n", added + updated, int(lines.size()));
        std::exit(1);
    }
    std::printf(
        "BENCH import_menu%s ratio=%.2f lines=%d records=%d menu_ms=%.1f raw_floor_ms=%.1f "
        "same_table=%s history_rows=%lld status=\"%s\" (best of 3)\n",
        recordCount >= 1000000 ? "_1m" : "", csv.ms / floor, int(lines.size()), recordCount, csv.ms, floor,
        csv.digest == floorDigest ? "yes" : "no", qlonglong(csv.historyRows), qPrintable(csv.status));
    std::printf(
        "BENCH import_menu_no_history%s ratio=%.2f menu_ms=%.1f raw_floor_ms=%.1f same_table=%s history_rows=%lld "
        "with_history_ratio=%.2f (the same window and connection, its history triggers dropped; best of 3)\n",
        recordCount >= 1000000 ? "_1m" : "", csvNoHistory.ms / floor, csvNoHistory.ms, floor,
        csvNoHistory.digest == floorDigest ? "yes" : "no", qlonglong(csvNoHistory.historyRows),
        csv.ms / csvNoHistory.ms);
    std::printf(
        "BENCH import_menu_python_floor%s ratio=%.2f menu_ms=%.1f python_floor_ms=%.1f same_table=%s "
        "(the floor as a short Python script with csv and sqlite3 writes it, one transaction; best of 3)\n",
        recordCount >= 1000000 ? "_1m" : "", csv.ms / pythonFloor, csv.ms, pythonFloor,
        csv.digest == pythonDigest ? "yes" : "no");
    std::printf(
        "BENCH workbook_import_menu%s ratio=%.2f rows=%d records=%d workbook_menu_ms=%.1f csv_menu_ms=%.1f "
        "same_table=%s status=\"%s\" (best of 3)\n",
        recordCount >= 1000000 ? "_1m" : "", workbook.ms / csv.ms, int(lines.size()), recordCount, workbook.ms, csv.ms,
        workbook.digest == floorDigest ? "yes" : "no", qPrintable(workbook.status));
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
    benchMenu(templatePath, dir.path(), lines, bytes);
    if (args.contains(QStringLiteral("--menu-only")))
        return 0;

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

    auto* commands = &workbench.importCommands();
    QSignalSpy imported(commands, &ImportCommands::importFinished);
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
