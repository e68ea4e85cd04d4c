// Memory and time of a team-mode backup against the size of the team's table: the
// peak resident memory above idle while 200,000 records are copied into a backup
// file through the cursor, against the baseline, measured in the same run, of
// the same rows fetched in one result and written with the same statements, as
// a copy without a cursor would. A private server as the tests start it.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include "PgTestServer.h"
#include "ProcessMemory.h"
#include "store/DatabaseFile.h"
#include "store/RecordStore.h"
#include "store/TeamDatabase.h"

using ProcessMemory::megabytes;
using ProcessMemory::resetPeak;
using ProcessMemory::statusKilobytes;

namespace {

constexpr int records = 200000;

// The whole table in one result, then into a new file with the backup's statements.
bool wholeResultCopy(const QByteArray& connection, const QString& path)
{
    PGconn* conn = PQconnectdb(connection.constData());
    PGresult* rows = PQexec(conn,
                            "select id, addtime, zt, yys, yps, tel, msr, yndg, bs, yngs from main_qvzt_com "
                            "order by id");
    sqlite3* dest = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    for (const char* statement :
         {"PRAGMA page_size=1024", "PRAGMA encoding='UTF-8'", DatabaseFile::createTableStatement, "BEGIN"})
        sqlite3_exec(dest, statement, nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(dest,
                       "INSERT INTO main_qvzt_com (id, addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    for (int row = 0; row < PQntuples(rows); ++row) {
        sqlite3_bind_int64(insert, 1, QByteArray(PQgetvalue(rows, row, 0)).toLongLong());
        for (int column = 1; column < 10; ++column) {
            if (PQgetisnull(rows, row, column))
                sqlite3_bind_null(insert, column + 1);
            else
                sqlite3_bind_text(insert, column + 1, PQgetvalue(rows, row, column), PQgetlength(rows, row, column),
                                  SQLITE_STATIC);
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    const bool ok = sqlite3_exec(dest, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(dest);
    PQclear(rows);
    PQfinish(conn);
    return ok;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    PgTestServer server;
    if (!server.isValid()) {
        std::fprintf(stderr, "no server: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    RecordStore db;
    db.openServer(server.connectionString());
    TeamDatabase::prepare(db);
    db.execute(QStringLiteral(
                   "insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
                   "select '2024-' || lpad((g % 12 + 1)::text, 2, '0') || '-' || lpad((g % 28 + 1)::text, 2, '0'), "
                   "'主体' || g % 7, '邀约' || g % 5, '应聘者' || g, '138' || lpad(g::text, 8, '0'), '面试' || g % 4, "
                   "case when g % 3 = 0 then '是' else '否' end, '备注：未到岗的原因写在这里，' || g, "
                   "case when g % 5 = 0 then '是' else '否' end from generate_series(1, ?) g"),
               {records});

    QTemporaryDir folder;
    const QByteArray connection = server.connectionString().toUtf8();

    // The backup first: memory the baseline frees stays with the process and would hide its own.
    long idle = resetPeak();
    QElapsedTimer timer;
    timer.start();
    const bool backupOk = db.backupTo(folder.filePath(QStringLiteral("backup.qvzt")));
    const qint64 backupMs = timer.elapsed();
    const long backupPeak = statusKilobytes("VmHWM:") - idle;

    idle = resetPeak();
    timer.restart();
    const bool wholeOk = wholeResultCopy(connection, folder.filePath(QStringLiteral("whole.qvzt")));
    const qint64 wholeMs = timer.elapsed();
    const long wholePeak = statusKilobytes("VmHWM:") - idle;

    std::printf(
        "BENCH team_backup_memory ratio=%.3f records=%d peak_above_idle_mb=%.1f baseline_whole_result_mb=%.1f "
        "time_ms=%lld baseline_ms=%lld ok=%d\n",
        wholePeak > 0 ? double(backupPeak) / double(wholePeak) : 0.0, records, backupPeak / 1024.0, wholePeak / 1024.0,
        static_cast<long long>(backupMs), static_cast<long long>(wholeMs), int(backupOk && wholeOk));
    return backupOk && wholeOk ? 0 : 1;
}
