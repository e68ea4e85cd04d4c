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
// embedded file. A file that cannot be read, or is larger than any connection
// string (configLimit), sets problem to what the user is told, and the program
// must not go on: neither to a default server nor to the local file.
std::optional<QString> connectionString(const QString& programDir, QString* problem = nullptr);
constexpr qint64 configLimit = 64 * 1024;

enum class Prepared {
    Ready,
    NoTable,      // not there, and this user may not create it
    NotOnPath,    // not on the connection's search_path, or the path names no schema to create it in
    CheckFailed,  // the server failed the check or the creation itself (a statement_timeout, say)
};
// Creates the records table, its applicant index, the value-list table, the
// change notice and the guard of the team's privacy settings where the server
// lets this user; a database whose table an
// administrator made is used as it is. why, when given, receives what the user
// is told for anything but Ready.
Prepared prepare(RecordStore& db, QString* why = nullptr);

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
