#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "editing/BackupCleaning.h"
#include "records/Record.h"
#include "records/RecordHistory.h"
#include "records/RecycleBin.h"

class RecordStore;

// What the records hold of one person, found by the name and the telephone
// number the person gives, for a request to see it or to have it deleted:
// every record, every entry of the recycle bin, and the history of each. A
// number matches in any of the forms it is stored in (spaces, dashes, +86).
namespace PersonRecords {

struct Person {
    QString name;       // the applicant's name; empty: any name
    QString telephone;  // empty: any number
    bool isEmpty() const;
    // The stored pair belongs to the person: the trimmed name equal, the
    // number's digits equal (see TelephoneDigits::digitsOf).
    bool matches(const QString& yps, const QString& tel) const;
};

struct Found {
    bool ok = false;  // false when the records or their history could not be read
    // False when the recycle bin could not be read (a read-only account on the
    // team's server may not): the records alone are listed.
    bool binRead = false;
    QList<Record> records;                // oldest first
    QList<RecycleBin::Entry> binEntries;  // newest first
    // Each one's history, newest change first: a record's by its id, only
    // since the delete of another record of the same number that still waits
    // in the bin; a bin entry's by its change, only up to its delete (the file
    // may have given its number to a record added since).
    QHash<qint64, QList<RecordHistory::Line>> history;
    QHash<qint64, QList<RecordHistory::Line>> binHistory;
    qint64 count() const { return records.size() + binEntries.size(); }
};

// Reads on the calling thread (walks every record once); never the window's.
Found find(RecordStore& db, const Person& person);

// Deletes the records and the bin entries found, with every value their
// history kept, in one transaction, named 删除个人信息: each leaves one
// history row of that name without values. On the embedded file nothing of
// the values stays readable in the file's free pages or its log (the store's
// secure erase); traceless (when given) false when a reader held the old
// state past the wait, so that the next secure erase must finish the work.
// The number taken out (a record or an entry already gone is skipped), -1
// when it failed or was refused (on the team's server only the owner and
// tarsin_admin may).
qint64 erase(RecordStore& db, const Found& found, bool* traceless = nullptr);

// After erase on the embedded file: the person, found again in each automatic
// backup of programDir, erased there the same way (a backup where that fails
// is deleted); the manual backups only named. Nothing on the team's server,
// whose records are erased where they live.
BackupCleaning::Outcome eraseFromBackups(RecordStore& db, const QString& programDir, const Person& person);

}  // namespace PersonRecords
