#include "store/PgWait.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

#include <QByteArray>
#include <cerrno>
#include <thread>
#include <vector>

namespace {

// True once the socket is ready for what is asked, false when the deadline
// passed first (or the socket is gone).
bool socketReady(int socket, bool forWriting, QDeadlineTimer deadline)
{
    if (socket < 0)
        return false;
    pollfd entry{socket, short(forWriting ? POLLOUT : POLLIN), 0};
    for (;;) {
        const qint64 left = deadline.remainingTime();
        const int rc = ::poll(&entry, 1, left < 0 ? -1 : int(qMin<qint64>(left, 1 << 30)));
        if (rc > 0)
            return true;
        if (rc == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

// Polls a connection under way to its end or the deadline; true when the
// deadline ended it.
bool pollUntil(pg_conn* conn, QDeadlineTimer deadline)
{
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED) {
        if (!socketReady(PQsocket(conn), polling == PGRES_POLLING_WRITING, deadline))
            return true;
        polling = PQconnectPoll(conn);
    }
    return false;
}

// The entries of a comma-separated list of libpq's; one entry stands for every server.
QList<QByteArray> entries(const char* value)
{
    return value && *value ? QByteArray(value).split(',') : QList<QByteArray>();
}

}  // namespace

namespace PgWait {

pg_conn* connect(const QString& connection, QDeadlineTimer deadline, bool* timedOut, const char* applicationName)
{
    if (timedOut)
        *timedOut = false;
    const QByteArray given = connection.toUtf8();
    const QByteArray seconds = QByteArray::number(qMax(2, connectMilliseconds / 1000));
    const QByteArray userTimeout = QByteArray::number(answerMilliseconds);
    // Entries before dbname give way to the connection string's own; the one
    // after it holds whatever the string says.
    const char* const keywords[] = {"connect_timeout",     "keepalives",       "keepalives_idle",
                                    "keepalives_interval", "keepalives_count", "tcp_user_timeout",
                                    "fallback_application_name", "dbname", "client_encoding", nullptr};
    const char* const values[] = {seconds.constData(), "1", "5", "2", "3", userTimeout.constData(),
                                  applicationName ? applicationName : "", given.constData(), "UTF8", nullptr};
    pg_conn* conn = PQconnectStartParams(keywords, values, 1);
    if (!conn || PQstatus(conn) == CONNECTION_BAD)
        return conn;
    const qint64 each = qMax<qint64>(0, deadline.remainingTime());
    bool hung = pollUntil(conn, deadline);
    // The server that hung is passed over; each of the others gets its turn.
    for (int tried = 1; hung; ++tried) {
        const NextServers next = afterCurrentServer(conn);
        if (next.isEmpty() || tried >= next.servers)
            break;
        PQfinish(conn);
        conn = startWith(next);
        if (!conn || PQstatus(conn) == CONNECTION_BAD)
            return conn;
        hung = pollUntil(conn, QDeadlineTimer(each));
    }
    // Left half-way: its status is not CONNECTION_OK, so it counts as down.
    if (timedOut)
        *timedOut = hung;
    return conn;
}

NextServers afterCurrentServer(pg_conn* conn)
{
    NextServers next;
    PQconninfoOption* options = conn ? PQconninfo(conn) : nullptr;
    if (!options)
        return next;
    QList<QByteArray> hosts;
    QList<QByteArray> addresses;
    QList<QByteArray> ports;
    for (const PQconninfoOption* option = options; option->keyword; ++option) {
        if (qstrcmp(option->keyword, "host") == 0)
            hosts = entries(option->val);
        else if (qstrcmp(option->keyword, "hostaddr") == 0)
            addresses = entries(option->val);
        else if (qstrcmp(option->keyword, "port") == 0)
            ports = entries(option->val);
    }
    const int servers = int(qMax(hosts.size(), addresses.size()));
    const QByteArray currentHost(PQhost(conn));
    const QByteArray currentPort(PQport(conn));
    int current = -1;
    for (int i = 0; i < servers && current < 0; ++i) {
        const bool host = (i < hosts.size() && hosts.at(i) == currentHost) ||
                          (i < addresses.size() && addresses.at(i) == currentHost);
        const QByteArray port = ports.size() == servers ? ports.at(i) : ports.value(0);
        if (host && (port.isEmpty() || currentPort.isEmpty() || port == currentPort))
            current = i;
    }
    if (servers < 2 || current < 0) {
        PQconninfoFree(options);
        return next;
    }
    // A list of one entry stands for every server and stays as it is.
    const auto turned = [servers, current](const QList<QByteArray>& list) {
        if (list.size() != servers)
            return list.join(',');
        return (list.mid(current + 1) + list.mid(0, current + 1)).join(',');
    };
    for (const PQconninfoOption* option = options; option->keyword; ++option) {
        if (!option->val || !*option->val)
            continue;
        next.keywords.append(option->keyword);
        if (qstrcmp(option->keyword, "host") == 0)
            next.values.append(turned(hosts));
        else if (qstrcmp(option->keyword, "hostaddr") == 0)
            next.values.append(turned(addresses));
        else if (qstrcmp(option->keyword, "port") == 0)
            next.values.append(turned(ports));
        else
            next.values.append(option->val);
    }
    next.servers = servers;
    PQconninfoFree(options);
    return next;
}

pg_conn* startWith(const NextServers& next)
{
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (qsizetype i = 0; i < next.keywords.size(); ++i) {
        keywords.push_back(next.keywords.at(i).constData());
        values.push_back(next.values.at(i).constData());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // Every option is spelled out: the database name is a name, not a string to expand.
    return PQconnectStartParams(keywords.data(), values.data(), 0);
}

pg_result* nextResult(pg_conn* conn, QDeadlineTimer deadline, bool* timedOut)
{
    *timedOut = false;
    // Whatever is still unsent goes out first; a server that takes nothing in
    // holds it back as surely as one that answers nothing.
    for (;;) {
        const int flushed = PQflush(conn);
        if (flushed <= 0)
            break;
        if (!socketReady(PQsocket(conn), true, deadline)) {
            *timedOut = true;
            return nullptr;
        }
    }
    while (PQisBusy(conn)) {
        if (!socketReady(PQsocket(conn), false, deadline)) {
            *timedOut = true;
            return nullptr;
        }
        // A broken connection leaves the result to tell it.
        if (!PQconsumeInput(conn))
            break;
    }
    return PQgetResult(conn);
}

pg_result* lastResult(pg_conn* conn, QDeadlineTimer deadline, bool* timedOut)
{
    pg_result* kept = nullptr;
    for (;;) {
        pg_result* result = nextResult(conn, deadline, timedOut);
        if (*timedOut) {
            PQclear(kept);
            return nullptr;
        }
        if (!result)
            return kept;
        const ExecStatusType status = PQresultStatus(result);
        const bool keptFailed = kept && PQresultStatus(kept) != PGRES_COMMAND_OK &&
                                PQresultStatus(kept) != PGRES_TUPLES_OK;
        // The first failure tells why; a later result must not hide it.
        if (keptFailed) {
            PQclear(result);
        } else {
            PQclear(kept);
            kept = result;
        }
        // A connection that broke gives no end marker.
        if (PQstatus(conn) != CONNECTION_OK || status == PGRES_COPY_IN || status == PGRES_COPY_OUT)
            return kept;
    }
}

pg_conn* abandon(pg_conn* conn)
{
    if (conn && PQstatus(conn) == CONNECTION_OK) {
        if (PGcancel* cancel = PQgetCancel(conn)) {
            // The request is a connection of its own that waits for the server to
            // close it; on a server that hangs that is until it runs again, and
            // nobody waits for it meanwhile.
            std::thread([cancel] {
                char ignored[256];
                PQcancel(cancel, ignored, int(sizeof ignored));
                PQfreeCancel(cancel);
            }).detach();
        }
    }
    // Shut first: the farewell PQfinish sends can then not wait on a socket the
    // server no longer reads.
    if (PQsocket(conn) >= 0)
        ::shutdown(PQsocket(conn), SHUT_RDWR);
    PQfinish(conn);
    // An option libpq does not know: the object is down from the start and
    // never touches the network.
    return PQconnectdb("tarsin_abandoned=1");
}

void hearOnlyFarewells(pg_conn* conn, bool* farewell)
{
    *farewell = false;
    PQsetNoticeReceiver(
        conn,
        [](void* arg, const pg_result* notice) {
            const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
            if (severity && (qstrcmp(severity, "FATAL") == 0 || qstrcmp(severity, "PANIC") == 0))
                *static_cast<bool*>(arg) = true;
        },
        farewell);
}

bool endedWhileIdle(pg_conn* conn, const bool& farewell)
{
    if (!conn || PQstatus(conn) != CONNECTION_OK || farewell)
        return true;
    // The farewell message and the close arrive apart: the close may still be
    // on its way when the message is read, so the message itself tells.
    // libpq hands an idle connection's error to the notice receiver when it
    // parses the input (PQisBusy), not when it reads it.
    for (int read = 0; read < 4; ++read) {
        if (!socketReady(PQsocket(conn), false, QDeadlineTimer(0)))
            return farewell;
        if (!PQconsumeInput(conn) || PQstatus(conn) != CONNECTION_OK)
            return true;
        PQisBusy(conn);
        if (farewell)
            return true;
    }
    return PQstatus(conn) != CONNECTION_OK || farewell;
}

QString noAnswerText()
{
    return QStringLiteral("no answer from the server within %1 s; the connection was dropped")
        .arg(answerMilliseconds / 1000);
}

QString noConnectionText()
{
    return QStringLiteral("timeout expired: the server did not complete the connection within %1 s")
        .arg(connectMilliseconds / 1000);
}

}  // namespace PgWait
