// One command that changes records, in a process of its own, for the tests that
// end it part-way: change_child <command> <file|server> <address> <victim>
// <statement|commit> [csv] with command one of save, import, undo, delete,
// restore, version, each run as the program runs it. address is the database
// file or the server's connection string; victim the applicant at whose change
// the test ends it, inside the change's statement or at its commit; csv the
// file that import and undo apply.
//
// It writes "ready" once what comes before the command is done (undo: the
// import it takes back) and waits for a line on stdin; then it runs the
// command, writing one line a record or a summary, then "done", and waits for
// a last line before it exits. On the embedded file the statement that
// changes the victim, or the commit of its transaction, never ends: the child
// writes "holding" and waits there for its end (kill -9). On the server the
// test holds the change itself.
#include <sqlite3.h>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QThread>
#include <atomic>
#include <cstdio>

#include "StoreAccess.h"
#include "editing/RecordSave.h"
#include "exchange/CsvImporter.h"
#include "exchange/ImportJournal.h"
#include "records/RecordHistory.h"
#include "records/RecycleBin.h"
#include "store/ChangeCommand.h"
#include "store/DatabaseTuning.h"
#include "store/RecordStore.h"
#include "store/StoreCommand.h"

namespace {

void tell(const QByteArray& text)
{
    std::printf("%s\n", text.constData());
    std::fflush(stdout);
}

void waitForParent()
{
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        std::exit(3);
}

std::atomic_bool armed{false};
std::atomic_bool inStatement{false};
std::atomic_bool victimChanged{false};

[[noreturn]] void hold()
{
    tell("holding");
    for (;;)
        QThread::sleep(60);
}

void noteVictim(sqlite3_context* context, int, sqlite3_value**)
{
    if (armed && inStatement)
        hold();
    victimChanged = true;
    sqlite3_result_null(context);
}

int holdCommit(void*)
{
    // What the preparation did to the victim is committed like anything else.
    if (!armed || !victimChanged) {
        victimChanged = false;
        return 0;
    }
    hold();
}

void forgetVictim(void*)
{
    victimChanged = false;
}

// On the file: the commit of the victim's change waits for the process's end.
bool holdVictimsCommit(RecordStore& db, const QString& victim)
{
    sqlite3* handle = StoreAccess::fileHandle(db);
    if (!handle || sqlite3_create_function(handle, "test_victim_changed", 0, SQLITE_UTF8, nullptr, noteVictim, nullptr,
                                           nullptr) != SQLITE_OK)
        return false;
    sqlite3_commit_hook(handle, holdCommit, nullptr);
    sqlite3_rollback_hook(handle, forgetVictim, nullptr);
    const QString quoted = QString(victim).replace(u'\'', QStringLiteral("''"));
    const QStringList events{QStringLiteral("insert"), QStringLiteral("update"), QStringLiteral("delete")};
    for (const QString& event : events) {
        const QString row = event == u"insert" ? QStringLiteral("new.yps") : QStringLiteral("old.yps");
        if (!db.execute(QStringLiteral("create temp trigger test_victim_%1 after %1 on main.main_qvzt_com "
                                       "when %2 = '%3' begin select test_victim_changed(); end")
                            .arg(event, row, quoted)))
            return false;
    }
    return true;
}

QList<Record> allRecords(RecordStore& db)
{
    QList<Record> records;
    StoreRows rows = db.query(Records::selectRecords() + QStringLiteral(" order by id"));
    while (rows.moveNext())
        records << Records::read(rows);
    return records;
}

// One line a record: "ok <id>" or "failed <id>".
void tellRecord(bool ok, qint64 id)
{
    tell((ok ? "ok " : "failed ") + QByteArray::number(id));
}

void tellCounts(CsvImporter::Result result, const CsvImporter::Counts& counts)
{
    tell("imported " + QByteArray::number(int(result)) + ' ' + QByteArray::number(counts.added) + ' ' +
         QByteArray::number(counts.updated) + ' ' + QByteArray::number(counts.addFailed + counts.updateFailed));
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6)
        return 2;
    const QString command = args[1];
    const bool server = args[2] == QLatin1String("server");
    const QString victim = args[4];
    inStatement = args[5] == QLatin1String("statement");
    RecordStore db;
    const bool opened = server ? db.openServer(args[3]) : db.open(args[3], false) && DatabaseTuning::apply(db);
    if (!opened)
        return 1;
    // Settled in as the program's own file is, its history included.
    db.settleIn();
    while (!db.isSettled())
        QThread::msleep(1);
    if (!server && !holdVictimsCommit(db, victim))
        return 1;
    QFile csv(args.value(6));
    if ((command == u"import" || command == u"undo") && !csv.open(QIODevice::ReadOnly))
        return 1;

    ImportJournal journal;
    if (command == u"undo") {
        CsvImporter importer(db);
        importer.setJournal(&journal);
        if (importer.run(csv) != CsvImporter::Result::Applied)
            return 1;
    }
    tell("ready");
    waitForParent();
    armed = true;

    if (command == u"save") {
        // As the editor saves a change.
        for (Record record : allRecords(db)) {
            record.bs += QStringLiteral("（已改）");
            record.msr += QStringLiteral("乙");
            const ChangeCommand::Scope named(ChangeCommand::save);
            tellRecord(RecordSave::save(db, EditorMode::Change, record.id, record) == RecordSave::Outcome::Saved,
                       record.id);
        }
    } else if (command == u"import") {
        CsvImporter importer(db);
        const CsvImporter::Result result = importer.run(csv);
        tellCounts(result, importer.counts());
    } else if (command == u"undo") {
        const ImportJournal::Undone undone = journal.undo(db);
        tell(undone.failed
                 ? "undo failed"
                 : "undone " + QByteArray::number(undone.deleted) + ' ' + QByteArray::number(undone.restored));
    } else if (command == u"delete") {
        // As 删除招聘 deletes its rows: one statement a row, each by itself.
        const ChangeCommand::Scope named(ChangeCommand::remove);
        const StoreCommand once;
        for (const Record& record : allRecords(db))
            tellRecord(db.execute(QStringLiteral("delete from main_qvzt_com where id = ?"), {record.id}), record.id);
    } else if (command == u"restore") {
        for (const RecycleBin::Entry& entry : RecycleBin::entries(db))
            tellRecord(RecycleBin::restore(db, entry) == RecycleBin::Restored::Restored, entry.record.id);
    } else if (command == u"version") {
        // 恢复到此版本 on each record's first version, as it was added.
        for (const Record& record : allRecords(db)) {
            const RecordHistory::Read history = RecordHistory::read(db, record.id);
            const qint64 first = history.lines.isEmpty() ? 0 : history.lines.constLast().change;
            tellRecord(RecordSave::restoreVersion(db, record.id, first) == RecordSave::Outcome::Saved, record.id);
        }
    } else {
        return 2;
    }
    tell("done");
    waitForParent();
    return 0;
}
