#include "store/PgSnapshotCopy.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include "store/DatabaseFile.h"
#include "store/PgWait.h"
#include "store/ReplacementFile.h"

namespace {

constexpr int columnCount = 10;

bool succeeded(PGresult* result)
{
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

}  // namespace

bool PgSnapshotCopy::writeTo(const QString& path)
{
    m_lastError.clear();
    if (path.isEmpty())
        return false;

    // As with the embedded file's backup: a fresh file beside the target, moved
    // over it only when complete.
    ReplacementFile copy(path);
    if (!copy.isValid()) {
        m_lastError = copy.errorString();
        return false;
    }
    const QString tempPath = copy.path();

    // With the window's connection options: a bounded connect, keepalives, UTF-8.
    bool timedOut = false;
    PGconn* conn =
        PgWait::connect(QString::fromUtf8(m_connection), QDeadlineTimer(PgWait::connectMilliseconds), &timedOut);
    auto closeServer = qScopeGuard([conn] { PQfinish(conn); });
    if (PQstatus(conn) != CONNECTION_OK) {
        m_lastError = timedOut ? PgWait::noConnectionText() : QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        return false;
    }
    // Every answer within the deadline: a server that stops mid-copy fails the
    // backup instead of holding it for good.
    const auto answer = [this, conn](const char* statement) -> PGresult* {
        if (!PQsendQuery(conn, statement)) {
            m_lastError = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
            return nullptr;
        }
        bool late = false;
        PGresult* result = PgWait::lastResult(conn, QDeadlineTimer(PgWait::answerMilliseconds), &late);
        if (!result)
            m_lastError = late ? PgWait::noAnswerText() : QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        return result;
    };
    const auto run = [this, conn, &answer](const char* statement) {
        PGresult* result = answer(statement);
        const bool ok = result && succeeded(result);
        if (result && !ok)
            m_lastError = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQclear(result);
        return ok;
    };

    sqlite3* dest = nullptr;
    bool ok = sqlite3_open_v2(tempPath.toUtf8().constData(), &dest, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    auto closeFile = qScopeGuard([&] {
        sqlite3_finalize(insert);
        sqlite3_close_v2(dest);
    });
    // Page size and encoding take effect only before the first table exists.
    for (const char* statement :
         {"PRAGMA page_size=1024", "PRAGMA encoding='UTF-8'", DatabaseFile::createTableStatement, "BEGIN"}) {
        ok = ok && sqlite3_exec(dest, statement, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ok = ok && sqlite3_prepare_v2(dest,
                                  "INSERT INTO main_qvzt_com (id, addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                  -1, &insert, nullptr) == SQLITE_OK;
    if (!ok) {
        m_lastError = QString::fromUtf8(sqlite3_errmsg(dest));
        return false;
    }

    // One snapshot for the whole copy: rows committed by colleagues after it
    // began are in no batch, rows deleted after it are in every one.
    ok = run("begin isolation level repeatable read read only") &&
         run("declare tarsin_backup no scroll cursor for select id, addtime, zt, yys, yps, tel, msr, yndg, bs, "
             "yngs from main_qvzt_com order by id");
    const QByteArray fetch = "fetch forward " + QByteArray::number(m_batchRows) + " from tarsin_backup";
    qint64 copied = 0;
    while (ok) {
        PGresult* rows = answer(fetch.constData());
        auto clear = qScopeGuard([rows] { PQclear(rows); });
        if (!rows || PQresultStatus(rows) != PGRES_TUPLES_OK || PQnfields(rows) != columnCount) {
            if (rows)
                m_lastError = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
            ok = false;
            break;
        }
        const int count = PQntuples(rows);
        for (int row = 0; ok && row < count; ++row) {
            bool isNumber = false;
            const qint64 id = QByteArray(PQgetvalue(rows, row, 0)).toLongLong(&isNumber);
            ok = isNumber && sqlite3_bind_int64(insert, 1, id) == SQLITE_OK;
            // The stored bytes as they are: the server sends UTF-8, the file holds UTF-8.
            for (int column = 1; ok && column < columnCount; ++column) {
                ok = (PQgetisnull(rows, row, column)
                          ? sqlite3_bind_null(insert, column + 1)
                          : sqlite3_bind_text(insert, column + 1, PQgetvalue(rows, row, column),
                                              PQgetlength(rows, row, column), SQLITE_STATIC)) == SQLITE_OK;
            }
            ok = ok && sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        }
        if (!ok) {
            m_lastError = QString::fromUtf8(sqlite3_errmsg(dest));
            break;
        }
        copied += count;
        if (count < m_batchRows)
            break;
        if (m_afterBatch)
            m_afterBatch(copied);
    }
    // Read only: ending it either way changes nothing on the server.
    run(ok ? "commit" : "rollback");

    ok = ok && sqlite3_exec(dest, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_finalize(insert);
    insert = nullptr;
    ok = sqlite3_close_v2(dest) == SQLITE_OK && ok;
    dest = nullptr;
    if (!ok)
        return false;

    if (!copy.replaceTarget()) {
        m_lastError = copy.errorString();
        return false;
    }
    return true;
}
