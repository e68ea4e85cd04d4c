#pragma once

#include <QList>

#include "outreach/InvitationTexts.h"

class RecordStore;

// The interviews of records by id, read whole (the list's cells may be cut),
// in the order asked; ids no longer stored are left out. ok is false when a
// read failed.
namespace InterviewReads {

struct Read {
    QList<InvitationTexts::Interview> interviews;
    bool ok = false;
};

Read byIds(RecordStore& db, const QList<qint64>& ids);

}  // namespace InterviewReads
