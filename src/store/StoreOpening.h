#pragma once

#include <QString>

class RecordStore;

// The one place that decides which engine the program runs on: the team's
// server when the data folder's date/server.conf names one, the embedded
// database file otherwise. Nothing here shows anything; a failure comes back
// with the text the user is to be told.
namespace StoreOpening {

struct Opened {
    bool ok = false;
    bool team = false;  // the server named in the configuration, opened or not
    QString failure;    // what to tell the user when not ok; never a password
    // False behind a pooler in transaction mode, where no change notice ever
    // arrives (TeamDatabase::hearsNotices); the user is to be told.
    bool hearsNotices = true;
};

// Opens the configured database into db and makes it ready: on the server the
// team's table (TeamDatabase::prepare), on the file the file itself
// (DatabaseFile::ensure) and its tuning and idle checkpoint. A db already open
// (a test's) is kept, and only made ready. Team mode never falls back to the
// local file: the user would work on records nobody else sees.
Opened openConfigured(RecordStore& db, const QString& dataFolder);

// The team half alone, on the server connection names (the move-in's).
Opened openTeam(RecordStore& db, const QString& connection);

}  // namespace StoreOpening
