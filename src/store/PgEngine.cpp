#include "store/PgEngine.h"

#include <libpq-fe.h>

#include <QMutexLocker>
#include <QScopeGuard>
#include <vector>

#include "store/ChangeCommand.h"
#include "store/PgBinding.h"
#include "store/PgRows.h"
#include "store/PgServerName.h"
#include "store/PgSnapshotCopy.h"
#include "store/PgWait.h"
#include "store/RecordChanges.h"

PgEngine::~PgEngine()
{
    close();
}

bool PgEngine::open(const QString& connection)
{
    close();
    QMutexLocker lock(&m_mutex);
    m_connection = connection;
    m_opened = true;
    m_rights.reset();
    m_poolerCheckedAt.clear();
    return connectAgain();
}

void PgEngine::openLater(const QString& connection)
{
    close();
    QMutexLocker lock(&m_mutex);
    m_connection = connection;
    m_opened = true;
    m_idleClosed = true;
    m_poolerCheckedAt.clear();
}

void PgEngine::closeWhenIdle(int milliseconds)
{
    m_idle.start(milliseconds, [this] { closeIfIdle(); });
}

void PgEngine::closeIfIdle()
{
    // A statement, a transaction, a group or a walk holds the mutex: never wait
    // for it, look again later.
    if (!m_mutex.tryLock())
        return;
    auto unlock = qScopeGuard([this] { m_mutex.unlock(); });
    if (!m_opened || !m_conn || inTransaction() || m_grouped || m_idle.idleMilliseconds() < m_idle.milliseconds())
        return;
    // A connection that is already lost stays as it is: the next statement
    // reconnects and the failure it found keeps its words.
    if (m_connectionLost || PQstatus(m_conn) != CONNECTION_OK)
        return;
    PQfinish(m_conn);
    m_conn = nullptr;
    m_idleClosed = true;
    m_backendPid.store(0);
    m_prepared.clear();
}

bool PgEngine::connectAgain()
{
    if (m_conn)
        PQfinish(m_conn);
    m_prepared.clear();
    m_backendPid.store(0);
    m_idleClosed = false;
    m_idle.used();
    bool timedOut = false;
    m_conn = PgWait::connect(m_connection, QDeadlineTimer(PgWait::connectMilliseconds), &timedOut,
                             m_applicationName.isEmpty() ? nullptr : m_applicationName.constData());
    m_connectionLost = PQstatus(m_conn) != CONNECTION_OK;
    if (m_connectionLost) {
        m_lastError = timedOut ? PgWait::noConnectionText() : QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        m_serverName = PgServerName::parses(m_connection.toUtf8()) ? PgServerName::ofConnection(m_conn) : QString();
        return false;
    }
    PgWait::hearOnlyFarewells(m_conn, &m_farewell);
    m_backendPid.store(PQbackendPID(m_conn));
    // Texts travel as UTF-8 whatever the server's or the client's locale says:
    // PgWait::connect asks for it among the connection's own options, so no
    // statement is spent on it.
    notePooler();
    m_lastError.clear();
    if (PgServerName::parses(m_connection.toUtf8()))
        m_serverName = PgServerName::fromParts(QString::fromUtf8(PQuser(m_conn)), QString::fromUtf8(PQhost(m_conn)),
                                               QString::fromUtf8(PQport(m_conn)), QString::fromUtf8(PQdb(m_conn)));
    return true;
}

pg_result* PgEngine::answer(int sent)
{
    // sent is what the send call answered: 1 when the statement went out.
    if (!sent) {
        m_lastError = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        m_connectionLost = m_connectionLost || PQstatus(m_conn) != CONNECTION_OK;
        return nullptr;
    }
    bool timedOut = false;
    pg_result* result = PgWait::lastResult(m_conn, QDeadlineTimer(PgWait::answerMilliseconds), &timedOut);
    if (timedOut)
        dropUnanswered();
    return result;
}

void PgEngine::dropUnanswered()
{
    // Cancelled and closed at once rather than at the next call: a server
    // process left behind would keep running the statement, or stay blocked
    // writing its rows, and hold a connection slot meanwhile. Its transaction,
    // if any, ends with the connection. The next call outside a transaction
    // connects anew.
    m_conn = PgWait::abandon(m_conn);
    m_backendPid.store(0);
    m_prepared.clear();
    m_lastError = PgWait::noAnswerText();
    m_failureState.clear();
    m_connectionLost = true;
}

pg_result* PgEngine::exec(const char* statement)
{
    return answer(PQsendQuery(m_conn, statement));
}

bool PgEngine::isOpen() const
{
    QMutexLocker lock(&m_mutex);
    return (m_opened && m_idleClosed) || (m_conn && PQstatus(m_conn) == CONNECTION_OK);
}

void PgEngine::close()
{
    m_idle.stop();
    QMutexLocker lock(&m_mutex);
    m_idleClosed = false;
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    m_opened = false;
    m_backendPid.store(0);
    m_prepared.clear();
}

QString PgEngine::serverName() const
{
    QMutexLocker lock(&m_mutex);
    if (m_opened && m_idleClosed)
        return m_serverName;
    if (!m_conn || !PgServerName::parses(m_connection.toUtf8()))
        return {};
    // Not connected: what the last attempt tried (every server of a list), or
    // the server of a connection given up on.
    if (PQstatus(m_conn) != CONNECTION_OK)
        return m_serverName;
    // The connection's own parts, which include what a service file gave.
    return PgServerName::fromParts(QString::fromUtf8(PQuser(m_conn)), QString::fromUtf8(PQhost(m_conn)),
                                   QString::fromUtf8(PQport(m_conn)), QString::fromUtf8(PQdb(m_conn)));
}

QString PgEngine::lastError() const
{
    QMutexLocker lock(&m_mutex);
    const QByteArray connection = m_connection.toUtf8();
    // libpq's words on a string it cannot parse quote the string itself.
    if (!m_lastError.isEmpty() && !PgServerName::parses(connection))
        return PgServerName::notParsedText();
    return PgServerName::scrubbed(m_lastError, connection);
}

bool PgEngine::connectionUsable()
{
    if (!m_opened)
        return false;
    m_idle.used();
    // Given back while idle (or never made yet): made now.
    if (!m_conn)
        return connectAgain();
    // Inside a transaction a new connection would run the rest outside it.
    // The failure that lost it has told why.
    if (inTransaction())
        return PQstatus(m_conn) == CONNECTION_OK && !m_connectionLost;
    // A connection the server ended while it was idle (a restart, an
    // administrator) is found before anything is sent on it, so the command
    // that meets it need not fail.
    if (!m_connectionLost && !PgWait::endedWhileIdle(m_conn, m_farewell))
        return true;
    // Lost since the last call: one attempt to come back, bounded in time, so
    // the command after a failed one works again once the server is there. A
    // new server session knows none of the statements prepared on the old one.
    return connectAgain();
}

void PgEngine::notePooler()
{
    // A pooler (PgBouncer) answers the connection with a process number of its
    // own. Behind one in transaction mode, consecutive statements may run in
    // different server sessions, so a statement prepared in one is unknown in,
    // or collides with another client's in, the next: every statement is then
    // sent whole, unnamed. Whatever listens at a host and port stays what it
    // is, so a connection made again there (after an idle close) asks nothing.
    const QByteArray where = QByteArray(PQhost(m_conn)) + '\n' + QByteArray(PQport(m_conn));
    if (where == m_poolerCheckedAt)
        return;
    pg_result* result = PQexec(m_conn, "select pg_backend_pid()");
    const bool answered = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1;
    m_unnamed = answered && QByteArray(PQgetvalue(result, 0, 0)).toInt() != PQbackendPID(m_conn);
    m_poolerCheckedAt = answered ? where : QByteArray();
    PQclear(result);
}

pg_result* PgEngine::run(const QString& sql, const QVariantList& params, bool* ok)
{
    *ok = false;
    m_failureState.clear();
    if (!connectionUsable())
        return nullptr;
    PgBinding bound;
    if (!bound.bind(sql, params))
        return nullptr;
    // Inside withApplicantLocked a lock that was not taken lets no statement run.
    if (m_lockFailed)
        return nullptr;
    // Each statement is parsed and planned once per connection; the program sends
    // a handful of texts thousands of times (an import's count and write).
    const QByteArray key = statementKey(bound.text(), bound.count(), bound.types());
    pg_result* result = nullptr;
    for (int attempt = 0; attempt < 2 && !result; ++attempt) {
        const QByteArray name =
            m_unnamed ? QByteArray() : prepared(key, bound.text(), bound.count(), bound.types(), &result);
        if (!m_unnamed && name.isEmpty())
            break;
        if (!m_pendingLockKey.isNull()) {
            result = lockedFirst(name, bound.text(), bound.count(), bound.types(), bound.values(), bound.lengths(),
                                 bound.formats());
            break;
        }
        if (m_unnamed)
            result = answer(PQsendQueryParams(m_conn, bound.text().constData(), bound.count(), bound.types(),
                                              bound.values(), bound.lengths(), bound.formats(), 0));
        else
            result = answer(PQsendQueryPrepared(m_conn, name.constData(), bound.count(), bound.values(),
                                                bound.lengths(), bound.formats(), 0));
        if (!result)
            break;
        if (PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK)
            break;
        // A failed statement is prepared anew next time: a table changed under it
        // ("cached plan must not change result type") needs a new plan. Outside a
        // transaction that error ran nothing, so it is tried once more at once.
        m_prepared.remove(key);
        const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        if (qstrcmp(code, "0A000") == 0 && PQtransactionStatus(m_conn) == PQTRANS_IDLE) {
            PQclear(result);
            result = nullptr;
        } else {
            break;
        }
    }
    *ok = succeeded(result);
    return *ok ? result : nullptr;
}

bool PgEngine::succeeded(pg_result* result)
{
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return true;
    // No result: the send failed or the answer did not come in time, and the
    // message was noted there.
    if (!result)
        return false;
    // A statement of white space alone is no statement, and no sign of a lost server.
    if (status == PGRES_EMPTY_QUERY) {
        PQclear(result);
        return false;
    }
    m_lastError = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    // A server shutting down answers with an error while the socket still
    // looks open; only the next send would find it gone. No code at all means
    // libpq itself lost the server.
    const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const QByteArrayView state(code ? code : "");
    m_failureState = state.toByteArray();
    if (state.isEmpty() || state.startsWith("08") || state.startsWith("57P"))
        m_connectionLost = true;
    PQclear(result);
    return false;
}

bool PgEngine::finished(pg_result* result)
{
    if (!succeeded(result))
        return false;
    PQclear(result);
    return true;
}

bool PgEngine::execute(const QString& sql, const QVariantList& params, qint64* changedRows)
{
    QMutexLocker lock(&m_mutex);
    // A command's write by itself: in a transaction of its own that names the
    // command first, for the history's trigger. That holds too for the write
    // that connects again, after the connection was given back while idle or
    // lost: neither holds a transaction.
    const int status = m_conn ? PQtransactionStatus(m_conn) : PQTRANS_UNKNOWN;
    if (qstrcmp(ChangeCommand::current(), ChangeCommand::other) != 0 && m_transactionDepth == 0 && !m_grouped &&
        (status == PQTRANS_IDLE || status == PQTRANS_UNKNOWN) && writesRows(sql))
        return transaction(QStringLiteral("begin"), [&] { return executeHere(sql, params, changedRows); });
    return executeHere(sql, params, changedRows);
}

bool PgEngine::writesRows(const QString& sql)
{
    const QStringView text = QStringView(sql).trimmed();
    for (const char* word : {"insert", "update", "delete", "with"}) {
        if (text.startsWith(QLatin1StringView(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool PgEngine::nameCommand()
{
    return qstrcmp(ChangeCommand::current(), ChangeCommand::other) == 0 ||
           executeHere(QStringLiteral("select set_config('tarsin.command', ?, true)"),
                       {QString::fromUtf8(ChangeCommand::current())}, nullptr);
}

bool PgEngine::executeHere(const QString& sql, const QVariantList& params, qint64* changedRows)
{
    bool ok = false;
    pg_result* result = run(sql, params, &ok);
    if (ok && changedRows)
        *changedRows = QByteArray(PQcmdTuples(result)).toLongLong();
    // Rows inserted, changed or deleted; a select's row count is no change.
    if (ok && PQresultStatus(result) == PGRES_COMMAND_OK && PQcmdTuples(result)[0] != '\0' &&
        qstrcmp(PQcmdTuples(result), "0") != 0)
        ++m_changes;
    PQclear(result);
    return ok;
}

std::unique_ptr<EngineRows> PgEngine::query(const QString& sql, const QVariantList& params)
{
    QMutexLocker lock(&m_mutex);
    bool ok = false;
    pg_result* result = run(sql, params, &ok);
    if (!ok || PQresultStatus(result) != PGRES_TUPLES_OK) {
        PQclear(result);
        return failedRows();
    }
    return std::make_unique<PgRows>(result);
}

std::unique_ptr<EngineRows> PgEngine::walk(const QString& sql, const QVariantList& params)
{
    // Held until the rows are closed: the cursor lives in a transaction that
    // another thread's statement would join or end.
    m_mutex.lock();
    auto release = qScopeGuard([this] { m_mutex.unlock(); });
    if (!connectionUsable())
        return {};
    PgBinding bound;
    if (!bound.bind(sql, params))
        return {};
    // Inside a caller's transaction the cursor is simply part of it. The planner
    // gives a cursor a plan for its first rows; a walk reads them all.
    const bool ownTransaction = PQtransactionStatus(m_conn) == PQTRANS_IDLE;
    if (ownTransaction && !finished(exec("begin; set local cursor_tuple_fraction = 1")))
        return {};
    ++m_transactionDepth;  // no reconnect between two chunks
    const auto leave = [this, ownTransaction] {
        if (PQtransactionStatus(m_conn) != PQTRANS_IDLE && !m_connectionLost) {
            PQclear(exec("close tarsin_walk"));
            if (ownTransaction && !m_connectionLost)
                PQclear(exec("rollback"));
        }
        --m_transactionDepth;
    };
    // A cursor's statement cannot be prepared; it is parsed once per walk.
    const QByteArray declare = "declare tarsin_walk no scroll cursor for " + bound.text();
    const bool declared =
        finished(answer(PQsendQueryParams(m_conn, declare.constData(), bound.count(), bound.types(),
                                           bound.values(), bound.lengths(), bound.formats(), 0)));
    static const QByteArray fetch = "fetch forward " + QByteArray::number(walkChunkRows) + " from tarsin_walk";
    const auto next = [this]() -> pg_result* {
        if (m_connectionLost)
            return nullptr;
        pg_result* chunk = exec(fetch.constData());
        return succeeded(chunk) ? chunk : nullptr;
    };
    pg_result* first = declared ? next() : nullptr;
    if (!first) {
        std::unique_ptr<EngineRows> failed = failedRows();
        leave();
        return failed;
    }
    release.dismiss();
    return std::make_unique<PgRows>(first, walkChunkRows, next, [this, leave] {
        leave();
        m_idle.used();
        m_mutex.unlock();
    });
}

std::unique_ptr<EngineRows> PgEngine::failedRows() const
{
    // A statement the server cannot prepare as written (a syntax error, an
    // unknown table or column, a value of no known type: class 42), or one
    // whose values could not be bound, gives an empty set, as on the file. One
    // that failed while it ran, or that found the server gone, gives rows that
    // tell they failed: its rows are not "none".
    if (!m_connectionLost && (m_failureState.isEmpty() || m_failureState.startsWith("42")))
        return {};
    return PgRows::failedStatement();
}

qint64 PgEngine::changeCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_changes;
}

bool PgEngine::connectionLost() const
{
    QMutexLocker lock(&m_mutex);
    return m_conn && (m_connectionLost || PQstatus(m_conn) != CONNECTION_OK);
}

bool PgEngine::writeRefused() const
{
    QMutexLocker lock(&m_mutex);
    // A read-only transaction (a standby, default_transaction_read_only) or no
    // privilege on the table.
    return m_failureState == "25006" || m_failureState == "42501";
}

void PgEngine::rollBack()
{
    const QByteArray failure = m_failureState;
    execute(QStringLiteral("rollback"));
    m_failureState = failure;
}

const SqlDialect& PgEngine::dialect() const
{
    return SqlDialect::postgres();
}

bool PgEngine::withApplicantLocked(const QString& yps, const QString& tel, const std::function<bool()>& body)
{
    QMutexLocker lock(&m_mutex);
    if (m_grouped && m_groupBroken)
        return false;
    // A connection lost before is re-established here, before the transaction
    // (not inside a group's: the calls before would be gone with it).
    if (!connectionUsable()) {
        m_groupBroken = m_grouped;
        return false;
    }
    // Two clients adding the same applicant take the same lock, so the second
    // counts only after the first committed. The key is a hash of the pair: two
    // other applicants sharing it merely wait for each other. The begin and the
    // lock go out with the body's first statement (its count), in one round trip.
    m_pendingLockKey = yps + QChar(0x1f) + tel;
    m_pendingBegin = !m_groupBegun;
    m_lockFailed = false;
    ++m_transactionDepth;
    auto leave = qScopeGuard([this] {
        --m_transactionDepth;
        m_pendingLockKey = QString();
        m_lockFailed = false;
    });
    bool ok = body();
    const bool sent = m_pendingLockKey.isNull();
    ok = ok && !(sent && m_lockFailed);
    // The rollback below must run even where the lock was not taken.
    m_lockFailed = false;
    if (m_grouped) {
        m_groupBegun = m_groupBegun || sent;
        if (ok)
            return true;
        // Rolled back at once rather than at the group's end: a colleague's import
        // may be waiting for this group's locks, or have lost a deadlock to it.
        // A body that failed before sending anything spoils the group all the same.
        m_groupBroken = true;
    } else if (!sent) {
        // A body that sent nothing began nothing.
        return ok;
    } else if (ok) {
        ok = execute(QStringLiteral("commit"));
    }
    if (!ok && m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE && !m_connectionLost)
        rollBack();
    return ok;
}

bool PgEngine::beginGroup()
{
    // Held until endGroup: another thread's statement would run inside the
    // group's transaction.
    m_mutex.lock();
    m_grouped = true;
    m_groupBegun = false;
    m_groupBroken = false;
    return true;
}

bool PgEngine::endGroup()
{
    auto leave = qScopeGuard([this] {
        m_grouped = false;
        m_groupBegun = false;
        m_groupBroken = false;
        m_mutex.unlock();
    });
    if (!m_groupBegun)
        return !m_groupBroken;
    // A commit of a transaction that failed part-way answers as a success (it
    // rolls back), so a group that is not wholly well is not committed.
    const bool ok =
        !m_groupBroken && PQtransactionStatus(m_conn) == PQTRANS_INTRANS && execute(QStringLiteral("commit"));
    if (!ok && PQtransactionStatus(m_conn) != PQTRANS_IDLE && !m_connectionLost)
        rollBack();
    return ok;
}

bool PgEngine::transaction(const QString& begin, const std::function<bool()>& body)
{
    QMutexLocker lock(&m_mutex);
    if (!execute(begin))
        return false;
    ++m_transactionDepth;
    auto leave = qScopeGuard([this] { --m_transactionDepth; });
    bool ok = nameCommand() && body();
    ok = execute(ok ? QStringLiteral("commit") : QStringLiteral("rollback")) && ok;
    if (!ok && PQtransactionStatus(m_conn) != PQTRANS_IDLE && !m_connectionLost)
        rollBack();
    return ok;
}

QByteArray PgEngine::statementKey(const QByteArray& text, int count, const unsigned int* types)
{
    // The value types are part of the plan: the same text bound otherwise is
    // another statement.
    QByteArray key = text;
    key.append('\0');
    key.append(reinterpret_cast<const char*>(types), qsizetype(count) * qsizetype(sizeof(unsigned int)));
    return key;
}

QByteArray PgEngine::prepared(const QByteArray& key, const QByteArray& text, int count, const unsigned int* types,
                          pg_result** failure)
{
    const auto known = m_prepared.constFind(key);
    if (known != m_prepared.constEnd())
        return *known;
    const QByteArray name = "tarsin_" + QByteArray::number(++m_statementsPrepared);
    pg_result* result =
        answer(PQsendPrepare(m_conn, name.constData(), text.constData(), count, types));
    if (PQresultStatus(result) != PGRES_COMMAND_OK) {
        *failure = result;
        return {};
    }
    PQclear(result);
    m_prepared.insert(key, name);
    return name;
}

pg_result* PgEngine::lockedFirst(const QByteArray& name, const QByteArray& text, int count, const unsigned int* types,
                                 const char* const* values, const int* lengths, const int* formats)
{
    const QByteArray key = std::exchange(m_pendingLockKey, QString()).toUtf8();
    m_lockFailed = true;
    if (!PQenterPipelineMode(m_conn))
        return nullptr;
    // The command that writes goes with the lock, for the history's trigger.
    const char* command = ChangeCommand::current();
    const char* keyValue[] = {key.constData(), command};
    const int keyLength[] = {int(key.size()), int(qstrlen(command))};
    const int keyFormat[] = {0, 0};
    // The server runs them in order: the statement takes its snapshot only once
    // the lock is granted, so it sees what the lock's last holder committed.
    const bool begin = std::exchange(m_pendingBegin, false);
    const bool sent =
        (!begin || PQsendQueryParams(m_conn, "begin", 0, nullptr, nullptr, nullptr, nullptr, 0)) &&
        PQsendQueryParams(m_conn,
                          "select pg_advisory_xact_lock(hashtextextended($1, 0)), "
                          "set_config('tarsin.command', $2, true)",
                          2, nullptr, keyValue, keyLength, keyFormat, 0) &&
        (name.isEmpty() ? PQsendQueryParams(m_conn, text.constData(), count, types, values, lengths, formats, 0)
                        : PQsendQueryPrepared(m_conn, name.constData(), count, values, lengths, formats, 0)) &&
        PQpipelineSync(m_conn);
    // One result per statement, each followed by a null, then the sync. Inside a
    // group's transaction there is no begin: its place stays empty.
    pg_result* results[3] = {};
    int statement = begin ? 0 : 1;
    const QDeadlineTimer deadline(PgWait::answerMilliseconds);
    bool timedOut = false;
    while (sent) {
        pg_result* result = PgWait::nextResult(m_conn, deadline, &timedOut);
        if (timedOut) {
            dropUnanswered();
            break;
        }
        if (!result) {
            if (PQstatus(m_conn) != CONNECTION_OK || ++statement > 3)
                break;
            continue;
        }
        if (PQresultStatus(result) == PGRES_PIPELINE_SYNC) {
            PQclear(result);
            break;
        }
        if (statement < 3 && !results[statement])
            results[statement] = result;
        else
            PQclear(result);
    }
    // Anything left unread would keep the connection in pipeline mode, where no
    // later statement could run.
    while (!timedOut && !PQexitPipelineMode(m_conn) && PQstatus(m_conn) == CONNECTION_OK) {
        pg_result* left = PgWait::nextResult(m_conn, deadline, &timedOut);
        if (timedOut) {
            dropUnanswered();
            break;
        }
        if (!left && !PQexitPipelineMode(m_conn))
            break;
        PQclear(left);
    }
    const bool begun = !begin || PQresultStatus(results[0]) == PGRES_COMMAND_OK;
    const bool locked = begun && PQresultStatus(results[1]) == PGRES_TUPLES_OK;
    m_lockFailed = !locked;
    // The statement's result, or the first failure, which tells why and whether
    // the connection went.
    int answer = 2;
    if (!locked)
        answer = begun ? 1 : 0;
    pg_result* result = std::exchange(results[answer], nullptr);
    for (pg_result* other : results)
        PQclear(other);
    return result;
}

void PgEngine::watchChanges(RecordChanges& changes)
{
    changes.listenTo(connectionString());
}

QString PgEngine::connectionString() const
{
    QMutexLocker lock(&m_mutex);
    return m_connection;
}

bool PgEngine::backupTo(const QString& path)
{
    QByteArray connection;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_conn && !m_idleClosed)
            return false;
        connection = m_connection.toUtf8();
    }
    // A connection of its own: the snapshot's transaction and cursor would
    // otherwise hold the shared one, and with it the window, for the whole copy.
    PgSnapshotCopy copy(connection);
    const bool ok = copy.writeTo(path);
    QMutexLocker lock(&m_mutex);
    if (!ok)
        m_lastError = copy.lastError();
    return ok;
}

AccountRights PgEngine::accountRights()
{
    QMutexLocker lock(&m_mutex);
    if (m_rights)
        return *m_rights;
    // A table not made yet is made by whoever starts first: its owner then.
    // The administrators' role is asked for by name only where it exists.
    const std::unique_ptr<EngineRows> rows = query(
        QStringLiteral("select coalesce(has_table_privilege(to_regclass('main_qvzt_com'), 'INSERT'), true) as writes, "
                       "coalesce(pg_has_role((select relowner from pg_class where oid = to_regclass('main_qvzt_com')), "
                       "'MEMBER'), true) or exists (select 1 from pg_roles where rolname = 'tarsin_admin' and "
                       "pg_has_role(oid, 'MEMBER')) as administers"),
        {});
    if (!rows || !rows->start() || !rows->moveNext())
        return {};
    AccountRights rights;
    rights.writesRecords = rows->textAt(rows->columnIndex(u"writes")) == QLatin1String("t");
    rights.administers = rows->textAt(rows->columnIndex(u"administers")) == QLatin1String("t");
    m_rights = rights;
    return rights;
}
