#pragma once

#include <QByteArray>

#include "browser/StoredRecord.h"
#include "common/MaskedNumber.h"

// The record as an export with masked numbers writes it: the telephone number in
// MaskedNumber's form, every other text as stored. scratch holds the masked
// text and must outlive the copy.
inline StoredRecord maskedRecord(const StoredRecord& record, QByteArray& scratch)
{
    scratch = MaskedNumber::shownUtf8(record.fields[StoredRecord::Tel]);
    StoredRecord masked = record;
    masked.fields[StoredRecord::Tel] = scratch;
    return masked;
}
