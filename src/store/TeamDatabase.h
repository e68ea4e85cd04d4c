#pragma once

#include <QString>
#include <optional>

class RecordStore;

// Team mode: a file date/server.conf beside the database's usual place names the
// team's PostgreSQL server with a libpq connection string; without the file the
// program keeps to its own database file.
namespace TeamDatabase {

// <programDir>/date/server.conf
QString configPath(const QString& programDir);

// The connection string the file holds (lines starting with # left out, the rest
// joined by spaces); nothing when there is no such file, which means the
// embedded file. A file that cannot be read gives an empty string, which the
// connection then fails on rather than falling back to the local file.
std::optional<QString> connectionString(const QString& programDir);

enum class Prepared { Ready, NoTable };
// Creates the records table, its applicant index, the value-list table and the
// change notice where the server lets this user; a database whose table an
// administrator made is used as it is.
Prepared prepare(RecordStore& db);

// Whether change notices reach this program on the connection given: false
// behind a pooler in transaction mode, whose clients take turns on server
// sessions, so a LISTEN stays with a session the client no longer has. Asked
// at start; a direct connection or a session-mode pooler answers true without
// a probe or after one.
bool hearsNotices(RecordStore& db, const QString& connection);
// What the user is told at start when they do not.
QString noNoticesText();

// What the user is told when the server cannot be reached at start or holds no
// records table: names the server, never a password.
QString unreachableText(const RecordStore& db);
QString noTableText(const RecordStore& db);

}  // namespace TeamDatabase
