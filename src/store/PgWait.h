#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>

struct pg_conn;
struct pg_result;

// Talking to the team's server without ever waiting on it for good. A server
// process that stops (or a machine that hangs) still accepts connections and
// acknowledges what is sent, so neither TCP nor keepalives end the wait: every
// wait here polls the socket against a deadline, and the caller drops the
// connection when it passes.
namespace PgWait {

// How long a connection may take to be established, and a statement to be
// answered. Long enough for any statement of the program on a loaded server
// (a chunk of a walk, a count over a million records); short enough that a
// window waiting on it comes back with a message rather than hanging.
inline constexpr int connectMilliseconds = 5000;
inline constexpr int answerMilliseconds = 5000;

// A connection to the server the libpq connection string names (a key=value
// string, a URI or a database name), with a connect timeout and TCP keepalives
// unless the string sets its own, and UTF-8 texts whatever it says. A list of
// servers (a primary and its standbys) gives each server that hangs a deadline
// of its own as long as the one given, then tries the next. Never null;
// PQstatus tells whether it is up. timedOut, when given, tells whether the
// deadline ended the attempt. applicationName, when given, is what the server
// shows for the connection unless the string names one of its own.
pg_conn* connect(const QString& connection, QDeadlineTimer deadline, bool* timedOut = nullptr,
                 const char* applicationName = nullptr);

// A connection's options with its list of servers turned to begin after the
// one it is trying now, for the next attempt when that one hangs: libpq moves
// to the next server of a list by itself only when one refuses, and a machine
// that is down (or a server that stopped) never refuses. Empty when the
// options name one server, or the one being tried is not found in the list.
struct NextServers {
    QList<QByteArray> keywords;
    QList<QByteArray> values;
    int servers = 0;  // in the list
    bool isEmpty() const { return keywords.isEmpty(); }
};
NextServers afterCurrentServer(pg_conn* conn);
// Starts connecting with those options (as PQconnectStartParams).
pg_conn* startWith(const NextServers& next);

// The next result of what was sent (as PQgetResult), waiting for it no longer
// than until deadline; null with *timedOut true when the deadline passed first.
pg_result* nextResult(pg_conn* conn, QDeadlineTimer deadline, bool* timedOut);

// The result of what was sent, as PQexec gives it: the last one, or the first
// failure; null with *timedOut true when the deadline passed first.
pg_result* lastResult(pg_conn* conn, QDeadlineTimer deadline, bool* timedOut);

// Gives up on whatever conn was asked and closes it: the server is asked to
// cancel the statement (from a thread of its own, as the request itself waits
// on a server that hangs), and the socket is shut at once, so a server process
// blocked on sending rows nobody reads ends as well. Returns a connection
// object that is down and holds no socket, to keep in conn's place.
pg_conn* abandon(pg_conn* conn);

// Silences the server's notices ("... does not exist, skipping": not the user's
// business, and nothing here writes to the terminal), except that a farewell
// (a FATAL message the server sends an idle connection before it closes it)
// sets *farewell. farewell must outlive the connection.
void hearOnlyFarewells(pg_conn* conn, bool* farewell);

// True when the server ended an idle connection (its shutdown, an administrator's
// pg_terminate_backend): its farewell or the close is waiting on the socket, or
// was heard before (farewell, as hearOnlyFarewells sets it). Never waits.
bool endedWhileIdle(pg_conn* conn, const bool& farewell);

// For lastError(): the wait that ran out.
QString noAnswerText();
QString noConnectionText();

}  // namespace PgWait
