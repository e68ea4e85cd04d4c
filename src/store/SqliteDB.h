#pragma once

#include <QString>
#include <QVariantList>

#include "store/SqliteDataset.h"

struct sqlite3;

// The one road to the database file. Values always travel as bound parameters
// (QString as text, an empty QString as empty text, integral types as integers,
// a null QVariant as NULL); nothing here throws, logs or shows a message: every
// failure is a false or an empty record set, and the caller decides what to say.
// The connection runs in SQLite's serialized mode, so several threads may call
// into the one object; a record set stays with the thread that made it.
class SqliteDB {
public:
    SqliteDB() = default;
    ~SqliteDB();
    SqliteDB(const SqliteDB&) = delete;
    SqliteDB& operator=(const SqliteDB&) = delete;

    // Closes any database held before. With allowCreate false a missing file fails
    // and no file is created.
    bool open(const QString& path, bool allowCreate);
    bool isOpen() const;
    // True exactly when the whole statement ran without error; false for an empty
    // statement or when no database is open.
    bool execute(const QString& sql, const QVariantList& params = {});
    // A statement that cannot be prepared yields an empty record set.
    SqliteDataset query(const QString& sql, const QVariantList& params = {});
    // Copies the write-ahead log back into the database file first (see checkpoint).
    void close();

    // Copies the write-ahead log back into the database file and empties it, so
    // that the file alone holds every committed record. True when that is so
    // afterwards, also for a file that keeps no log; false when no database is
    // open or a walk still in progress holds the log (try again later).
    // waitMilliseconds: how long to keep trying while a walk on another thread (a
    // page of the list, say) still reads an older state; 0 tries once.
    bool checkpoint(int waitMilliseconds = 0);

    // Writes a consistent copy of the open database to path with SQLite's online
    // backup API, replacing the file. False when nothing complete was written.
    bool backupTo(const QString& path);

    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};
