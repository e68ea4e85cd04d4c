#pragma once

#include <QDate>
#include <QString>

#include "editing/EditorInput.h"
#include "records/Record.h"

class RecordStore;

// The editor's save, apart from the window: how the boxes become the nine stored
// values of a record, and the checks and the one statement that write them.
namespace RecordSave {

// What the editor's controls hold when "保存" is clicked.
struct Form {
    QDate date;
    QString zt;
    QString yys;
    QString applicant;
    QString tel;
    QString msr;
    bool arrived = false;
    QString remark;
    bool tracked = false;
};

enum class Outcome {
    EmptyApplicant,  // nothing written, nothing said
    Duplicate,       // add: the applicant with that telephone exists
    Gone,            // change: the record was deleted meanwhile
    Failed,          // the insert or update did not run
    Unreachable,     // the team's server could not be reached
    Refused,         // the team's server takes no writes from this user
    Saved
};

// Trims applicant and telephone (ASCII and full-width spaces), turns the flags
// into yes/no texts and passes the remark through the sanitiser. The id stays 0.
Record values(const Form& form);

// Add: refuses a duplicate applicant + telephone, else inserts. Change: refuses a
// record that no longer exists, else rewrites all nine columns of id. The count
// and the write hold the record write lock, so a running import cannot add the
// same applicant between them. The id of values is not read: id names the record.
// savedId, when given, receives the id of the record saved (the new one's for an
// add), so the list can place it.
Outcome save(RecordStore& db, EditorMode mode, qint64 id, const Record& values, qint64* savedId = nullptr);

// 恢复到此版本: rewrites record id with values (a version from its history) as
// the editor's change does, but refuses, as the editor's add does, values whose
// applicant and telephone another record holds. Nothing is written then.
Outcome restore(RecordStore& db, qint64 id, const Record& values);
// The whole of 恢复到此版本: reads record id and its history afresh and
// restores the version right after change, recorded as 恢复.
Outcome restoreVersion(RecordStore& db, qint64 id, qint64 change);

// The message the editor shows for an outcome; empty for none.
QString message(Outcome outcome);

}  // namespace RecordSave
