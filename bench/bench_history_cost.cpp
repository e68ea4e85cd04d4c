// What the records' history costs the commands that change records, each
// against the same command in the same run on a connection that records
// nothing (the embedded file's history triggers dropped from the program's own
// connection; on the team's server the history trigger turned off by its
// owner): the editor's 保存 of a changed field, at the window (修改 on the
// toolbar, the editor's save to its answer) and at the save beneath it; the
// menu's 导入CSV表格 of 20,000 lines (10,000 new applicants, 10,000 stored
// ones) into 100,000 records, on the embedded file and on the team's server;
// and how much the file grows per field the history keeps, for that import and
// for a run of saves. Best of three, taken in turns.
#include <sqlite3.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchRuns.h"
#include "BenchSupport.h"
#include "ImportLines.h"
#include "ModalWindow.h"
#include "PgTestServer.h"
#include "ScriptedPrompts.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "editing/AutoBackupPolicy.h"
#include "editing/RecordEditor.h"
#include "editing/RecordSave.h"
#include "editing/TelephoneIndex.h"
#include "exchange/ImportCommands.h"
#include "records/RecordsById.h"
#include "store/ChangeCommand.h"
#include "store/DatabaseFile.h"
#include "store/RecordStore.h"
#include "store/TeamDatabase.h"

namespace {

constexpr int recordCount = 100000;
constexpr int importLines = 20000;
constexpr int windowSaves = 30;
constexpr int storeSaves = 400;

double msSince(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The file's history triggers off for this connection alone.
void dropFileHistory(RecordStore& db)
{
    for (const char* trigger : {"tarsin_history_added", "tarsin_history_changed", "tarsin_history_deleted"})
        db.execute(QStringLiteral("drop trigger if exists temp.%1").arg(QLatin1String(trigger)));
}

// The file's bytes once its log is copied into it.
qint64 settledFileBytes(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_close(db);
    return QFileInfo(path).size();
}

// The fields the history keeps, whichever form it has (one JSON object per
// change, or a row per field as older programs kept them).
qint64 fieldsKept(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    qint64 count = -1;
    for (const char* sql : {"select (select count(*) from tarsin_history h, json_each(h.fields)) + "
                            "(select count(*) from tarsin_history_fields)",
                            "select (select count(*) from tarsin_history h, json_each(h.fields))",
                            "select count(*) from tarsin_history_fields"}) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
            count = sqlite3_column_int64(stmt, 0);
            sqlite3_finalize(stmt);
            break;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return count;
}

// A window on the program folder dir (embedded file or, with its connection
// file, the team's server), started and settled.
struct Program {
    explicit Program(const QString& dir) : folder(dir)
    {
        const StoreOpening::Opened opened = Workbench::openStore(db, prompts, dir);
        if (!opened.ok)
            return;
        workbench = std::make_unique<Workbench>(db, opened, window, prompts, dir);
        window.show();
        BenchRuns::untilRefreshed(&workbench->browser(), [&] { workbench->start(); });
        QElapsedTimer settling;
        settling.start();
        while ((!db.isSettled() || !workbench->telephoneIndex().isReady()) && settling.elapsed() < 120000)
            QTest::qWait(10);
        QCoreApplication::processEvents();
    }
    ~Program()
    {
        workbench.reset();
        db.close();
    }
    bool ok() const { return workbench != nullptr; }

    QString folder;
    ScriptedPrompts prompts;
    RecordStore db;
    MainWindow window;
    std::unique_ptr<Workbench> workbench;
};

// 导入CSV表格 of csvPath, from the chosen file to the command's end. A backup
// taken a moment before makes the automatic one not due, so its check alone runs.
double menuImportMs(Program& program, const QString& csvPath)
{
    ImportCommands* commands = &program.workbench->importCommands();
    QEventLoop untilEnded;
    bool ended = false;
    QObject::connect(commands, &ImportCommands::importFinished, &untilEnded, [&] {
        ended = true;
        untilEnded.quit();
    });
    QTimer::singleShot(600000, &untilEnded, &QEventLoop::quit);
    QSignalSpy refreshed(&program.workbench->browser(), &RecordBrowser::refreshFinished);
    program.prompts.queueFileName(csvPath);
    QElapsedTimer timer;
    timer.start();
    program.window.importAction()->trigger();
    if (!ended)
        untilEnded.exec();
    const double ms = ended ? msSince(timer) : -1;
    QElapsedTimer waited;
    waited.start();
    while (refreshed.isEmpty() && waited.elapsed() < 600000)
        refreshed.wait(1000);
    return ms;
}

void noBackupDue(const QString& dir)
{
    const QString backups = AutoBackupPolicy::folder(dir);
    QDir(backups).removeRecursively();
    QDir().mkpath(backups);
    QFile recent(QDir(backups).filePath(AutoBackupPolicy::fileName(QDateTime::currentDateTime())));
    recent.open(QIODevice::WriteOnly);
}

// The editor's 保存 of a changed remark on row i, from the save's start to
// its answer (-1 when it did not save); the list refresh after it waited out.
double windowSaveMs(Program& program, int i)
{
    program.window.recordList()->selectRow(i % 50);
    double ms = -1;
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        auto* remark = editor->findChild<QPlainTextEdit*>();
        if (!remark)
            return;
        remark->setPlainText(QStringLiteral("改期%1").arg(i));
        QSignalSpy ended(editor, &RecordEditor::saveEnded);
        QElapsedTimer timer;
        timer.start();
        editor->save();
        if (ended.wait(30000) && ended.first().at(0).value<RecordSave::Outcome>() == RecordSave::Outcome::Saved)
            ms = msSince(timer);
    });
    BenchRuns::untilRefreshed(&program.workbench->browser(),
                              [&] { program.window.triggerToolbarButton(MainWindow::ChangeButton); });
    return ms;
}

// The save beneath the window: count changes of one field, in a row, from
// save number first on; the milliseconds they took together, -1 on a failure.
double storeSavesMs(RecordStore& db, int first, int count)
{
    const ChangeCommand::Scope command(ChangeCommand::save);
    std::vector<qint64> ids(50);
    for (int i = 0; i < 50; ++i)
        ids[size_t(i)] = i + 1000;
    QHash<qint64, Record> records;
    if (!RecordsById::readFull(db, ids.data(), int(ids.size()), records) || records.size() != 50)
        return -1;
    QElapsedTimer timer;
    timer.start();
    for (int i = first; i < first + count; ++i) {
        Record record = records.value(ids[size_t(i % 50)]);
        record.bs = QStringLiteral("未到%1").arg(i);
        if (RecordSave::save(db, EditorMode::Change, record.id, record) != RecordSave::Outcome::Saved)
            return -1;
    }
    return msSince(timer);
}

struct Side {
    double importMs = -1;
    qint64 importBytes = 0;
    qint64 importFields = 0;
    double windowSaveMs = -1;
    double storeSaveMs = -1;
    qint64 saveBytes = 0;
    qint64 saveFields = 0;
};

void importRound(const QString& templatePath, const QString& csvPath, bool recorded, Side& side)
{
    QTemporaryDir dir;
    const QString path = BenchRuns::freshCopy(templatePath, dir.path());
    noBackupDue(dir.path());
    {
        Program program(dir.path());
        if (!program.ok())
            return;
        if (!recorded)
            dropFileHistory(program.db);
        side.importMs = menuImportMs(program, csvPath);
    }
    side.importBytes = settledFileBytes(path);
    side.importFields = recorded ? fieldsKept(path) : 0;
}

// The saves of both sides taken in turns, one save each (and a block of the
// store's saves each), in two windows open side by side: whatever else runs
// on the machine meanwhile weighs on both alike.
bool saveRound(const QString& templatePath, Side& with, Side& without)
{
    QTemporaryDir withDir;
    QTemporaryDir withoutDir;
    const QString withPath = BenchRuns::freshCopy(templatePath, withDir.path());
    const QString withoutPath = BenchRuns::freshCopy(templatePath, withoutDir.path());
    {
        Program recorded(withDir.path());
        Program plain(withoutDir.path());
        if (!recorded.ok() || !plain.ok())
            return false;
        dropFileHistory(plain.db);
        std::vector<double> withTimes;
        std::vector<double> withoutTimes;
        for (int i = 0; i < windowSaves; ++i) {
            withTimes.push_back(windowSaveMs(recorded, i));
            withoutTimes.push_back(windowSaveMs(plain, i));
            if (withTimes.back() < 0 || withoutTimes.back() < 0)
                return false;
        }
        with.windowSaveMs = median(withTimes);
        without.windowSaveMs = median(withoutTimes);
        constexpr int block = 20;
        with.storeSaveMs = 0;
        without.storeSaveMs = 0;
        for (int first = 0; first < storeSaves; first += block) {
            const double withMs = storeSavesMs(recorded.db, first, block);
            const double withoutMs = storeSavesMs(plain.db, first, block);
            if (withMs < 0 || withoutMs < 0)
                return false;
            with.storeSaveMs += withMs / storeSaves;
            without.storeSaveMs += withoutMs / storeSaves;
        }
    }
    with.saveBytes = settledFileBytes(withPath);
    with.saveFields = fieldsKept(withPath);
    without.saveBytes = settledFileBytes(withoutPath);
    return true;
}

// The records of the server's rounds, kept in a template table.
bool fillTemplate(RecordStore& db)
{
    return db.execute(QStringLiteral("drop table if exists bench_template")) &&
           db.execute(BenchSupport::serverTemplateStatement(), {recordCount});
}

// The same records and an empty history before each round, the history's
// trigger then on or off.
bool resetServer(RecordStore& db, bool recorded)
{
    return db.execute(QStringLiteral("alter table main_qvzt_com disable trigger tarsin_records_history")) &&
           db.execute(QStringLiteral("truncate main_qvzt_com, tarsin_history, tarsin_history_bin")) &&
           db.execute(QStringLiteral("insert into main_qvzt_com (id, addtime, zt, yys, yps, tel, msr, yndg, bs, "
                                     "yngs) select * from bench_template")) &&
           db.execute(QStringLiteral("select setval(pg_get_serial_sequence('main_qvzt_com', 'id'), max(id)) "
                                     "from main_qvzt_com")) &&
           db.execute(QStringLiteral("vacuum analyze main_qvzt_com")) &&
           (!recorded || db.execute(QStringLiteral("alter table main_qvzt_com enable trigger tarsin_records_history")));
}

double serverRound(RecordStore& owner, const QString& connection, const QString& csvPath, bool recorded,
                   qint64* changes)
{
    if (!resetServer(owner, recorded))
        return -1;
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("date"));
    QFile conf(TeamDatabase::configPath(dir.path()));
    conf.open(QIODevice::WriteOnly);
    conf.write(connection.toUtf8() + '\n');
    conf.close();
    noBackupDue(dir.path());
    double ms = -1;
    {
        Program program(dir.path());
        if (!program.ok())
            return -1;
        ms = menuImportMs(program, csvPath);
    }
    StoreRows rows = owner.query(QStringLiteral("select count(*) from tarsin_history"));
    *changes = rows.moveNext() ? rows.integerAt(0) : -1;
    return ms;
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QList<ImportLines::Line> lines = ImportLines::make(importLines, recordCount, importLines / 2);
    const QString csvPath = QDir(dir.path()).filePath(QStringLiteral("lines.csv"));
    {
        QFile csv(csvPath);
        csv.open(QIODevice::WriteOnly);
        csv.write(ImportLines::csvBytes(lines));
    }

    // The embedded file.
    const QString templateDir = QDir(dir.path()).filePath(QStringLiteral("template"));
    DatabaseFile::ensure(templateDir);
    const QString templatePath = DatabaseFile::databasePath(templateDir);
    {
        RecordStore filler;
        filler.open(templatePath, false);
        filler.execute(BenchSupport::fillStatement(recordCount));
    }
    Side plain;
    Side recorded;
    for (int i = 0; i < 3; ++i) {
        Side without;
        Side with;
        importRound(templatePath, csvPath, false, without);
        importRound(templatePath, csvPath, true, with);
        const bool saved = saveRound(templatePath, with, without);
        if (!saved || without.importMs <= 0 || with.importMs <= 0 || with.importFields <= 0 || with.saveFields <= 0) {
            std::printf("BENCH history_cost FAILED: a file round did not run (import %.1f / %.1f ms, saves %s, "
                        "fields %lld / %lld)\n",
                        without.importMs, with.importMs, saved ? "ran" : "failed", qlonglong(with.importFields),
                        qlonglong(with.saveFields));
            return 1;
        }
        const auto best = [i](double& kept, double ms) { kept = i == 0 ? ms : std::min(kept, ms); };
        best(plain.importMs, without.importMs);
        best(recorded.importMs, with.importMs);
        best(plain.windowSaveMs, without.windowSaveMs);
        best(recorded.windowSaveMs, with.windowSaveMs);
        best(plain.storeSaveMs, without.storeSaveMs);
        best(recorded.storeSaveMs, with.storeSaveMs);
        plain.importBytes = without.importBytes;
        plain.saveBytes = without.saveBytes;
        recorded.importBytes = with.importBytes;
        recorded.importFields = with.importFields;
        recorded.saveBytes = with.saveBytes;
        recorded.saveFields = with.saveFields;
    }
    std::printf(
        "BENCH save_history ratio=%.2f with_history_ms=%.3f without_ms=%.3f saves=%d (the editor's 保存 of "
        "one changed field from 修改, save to its answer, median, saves taken in turns; best of 3)\n",
        recorded.windowSaveMs / plain.windowSaveMs, recorded.windowSaveMs, plain.windowSaveMs, windowSaves);
    std::printf(
        "BENCH save_history_store ratio=%.2f with_history_ms=%.4f without_ms=%.4f saves=%d (RecordSave "
        "beneath the editor, one field a save, blocks of 20 taken in turns; best of 3)\n",
        recorded.storeSaveMs / plain.storeSaveMs, recorded.storeSaveMs, plain.storeSaveMs, storeSaves);
    std::printf(
        "BENCH import_history_file ratio=%.2f lines=%d records=%d with_history_ms=%.1f without_ms=%.1f "
        "(导入CSV表格 from the menu; best of 3)\n",
        recorded.importMs / plain.importMs, importLines, recordCount, recorded.importMs, plain.importMs);
    const qint64 fields = recorded.importFields + recorded.saveFields;
    const qint64 grown = (recorded.importBytes - plain.importBytes) + (recorded.saveBytes - plain.saveBytes);
    std::printf(
        "BENCH file_growth_per_field value=%.1f bytes import=%.1f saves=%.1f import_fields=%lld "
        "save_fields=%lld import_grown=%lld save_grown=%lld (file bytes added by the history per field it "
        "keeps, log copied in)\n",
        double(grown) / double(fields),
        double(recorded.importBytes - plain.importBytes) / double(recorded.importFields),
        double(recorded.saveBytes - plain.saveBytes) / double(recorded.saveFields), qlonglong(recorded.importFields),
        qlonglong(recorded.saveFields), qlonglong(recorded.importBytes - plain.importBytes),
        qlonglong(recorded.saveBytes - plain.saveBytes));
    std::fflush(stdout);

    // The team's server.
    PgTestServer server;
    if (!server.isValid()) {
        std::printf("BENCH import_history_server FAILED: no server: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    const QString connection = server.connectionString();
    RecordStore owner;
    if (!owner.openServer(connection) || TeamDatabase::prepare(owner) != TeamDatabase::Prepared::Ready ||
        !fillTemplate(owner)) {
        std::printf("BENCH import_history_server FAILED: %s\n", qPrintable(owner.lastError()));
        return 1;
    }
    double serverPlain = 0;
    double serverRecorded = 0;
    qint64 changes = 0;
    for (int i = 0; i < 3; ++i) {
        qint64 none = 0;
        const double without = serverRound(owner, connection, csvPath, false, &none);
        const double with = serverRound(owner, connection, csvPath, true, &changes);
        if (without <= 0 || with <= 0 || none != 0 || changes < importLines) {
            std::printf("BENCH import_history_server FAILED: import %.1f / %.1f ms, changes %lld / %lld\n", without,
                        with, qlonglong(none), qlonglong(changes));
            return 1;
        }
        serverPlain = i == 0 ? without : std::min(serverPlain, without);
        serverRecorded = i == 0 ? with : std::min(serverRecorded, with);
    }
    std::printf(
        "BENCH import_history_server ratio=%.2f lines=%d records=%d with_history_ms=%.1f without_ms=%.1f "
        "changes=%lld (导入CSV表格 from the menu in team mode; best of 3)\n",
        serverRecorded / serverPlain, importLines, recordCount, serverRecorded, serverPlain, qlonglong(changes));
    return 0;
}
