#pragma once

#include <QList>
#include <QString>

#include "records/Record.h"

class RecordStore;

// The recycle bin: every record deleted, by this program or (in team mode) by
// anyone, waits there with its id and values until it is restored, taken out
// for good by the owner, or purged once its days are over. The bin is kept by
// the engine in the transaction of the delete (beside the records' history,
// whose deleting change an entry names), never written here except through
// these calls. Nothing here shows a message; the caller says what happened.
namespace RecycleBin {

// How long an entry lasts on the embedded file; in team mode the owner's
// setting on the server decides.
inline constexpr int fileDays = 30;

struct Entry {
    qint64 change = 0;   // the history's change that deleted the record
    QString deletedAt;   // yyyy-MM-dd HH:mm:ss, the deleting program's or the server's clock
    QString deletedBy;   // the operating system's user or the server's login role
    Record record;       // with its id, as it was when deleted
    friend bool operator==(const Entry&, const Entry&) = default;
};

// Every entry, newest first. ok (when given) false when the bin could not be
// read; a database that never deleted anything has an empty bin.
QList<Entry> entries(RecordStore& db, bool* ok = nullptr);

enum class Restored {
    Restored,  // the record is back with its id and values, recorded as 恢复
    Taken,     // the same applicant and telephone number are in the records again: nothing restored
    IdTaken,   // another record holds its id: nothing restored
    Gone,      // the entry is no longer in the bin
    Failed,    // the engine failed (lost server, refused write)
};
Restored restore(RecordStore& db, const Entry& entry);

// Takes the entry out for good. Only the owner may (the embedded file's user;
// in team mode the table's owner or tarsin_admin): false otherwise or when it
// was no longer there.
bool erase(RecordStore& db, qint64 change);

// Takes out the entries past their days. The number purged, -1 when that
// failed (a database set up before the bin has no bin to purge: 0).
qint64 purgeExpired(RecordStore& db);

}  // namespace RecycleBin
