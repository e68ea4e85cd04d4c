#pragma once

#include <QByteArray>
#include <QString>

struct pg_conn;

// What the user may be shown about a team server: built from the parts libpq
// parsed (user, host, port, database), never from the connection string's
// text, which may hold a password, also where it is written wrongly.
namespace PgServerName {

// libpq parses the connection string (key=value pairs or a URI).
bool parses(const QByteArray& connection);

// user@host:port/database. A host (or database) with an '@' shows only what
// follows its last '@', since that is the rest of a URI password written
// without %40; a port that is no number is left out.
QString fromParts(const QString& user, const QString& host, const QString& port, const QString& database);

// The same from the connection string alone; empty when it does not parse.
QString of(const QByteArray& connection);

// The same from what a connection was given, a service file's entries
// included: every host of a list, not only the one libpq tried last, so a
// failed connection to a primary and its standbys names them all.
QString ofConnection(pg_conn* conn);

// A message of libpq or the server with the password and the unsafe host,
// database and port values of the connection string replaced.
QString scrubbed(const QString& message, const QByteArray& connection);

// Said instead of libpq's message for a string that does not parse, which
// quotes the string's text.
QString notParsedText();

}  // namespace PgServerName
