#pragma once

#include <QString>

// Where the records live and how a missing database file comes into being.
namespace DatabaseFile {

inline constexpr char createTableStatement[] =
    "CREATE TABLE main_qvzt_com (id INTEGER PRIMARY KEY UNIQUE, addtime DATETIME, zt VARCHAR (50), "
    "yys VARCHAR (30), yps VARCHAR (30), tel VARCHAR (20), msr VARCHAR (30), yndg VARCHAR (4), bs TEXT, "
    "yngs VARCHAR (4))";

QString dataDirectory(const QString& programDir);  // <programDir>/date
QString databasePath(const QString& programDir);   // <programDir>/date/hrdate.qvzt

// Creates the data directory and an empty database (the one table, page size 1024,
// UTF-8) when no file of that name exists. An existing file, even empty or damaged,
// is never touched. Reports nothing: a failure shows up when the file is opened.
void ensure(const QString& programDir);

}  // namespace DatabaseFile
