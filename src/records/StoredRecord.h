#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <array>

#include "records/RecordTable.h"

// One record as a walk over the database meets it: the texts as the engine holds
// them (UTF-8, empty for NULL), valid only until the walk moves on. What the
// export of the view reads, so a million records cost no string per value.
struct StoredRecord {
    static constexpr int FieldCount = RecordTable::textCount;

    qint64 id = 0;
    QByteArrayView addtime;
    std::array<QByteArrayView, FieldCount> fields;  // fields[i] holds RecordTable::textField(i)

    // One of the eight texts by its field (Zt .. Yngs).
    QByteArrayView& operator[](RecordTable::Field field) { return fields[size_t(field - RecordTable::Zt)]; }
    QByteArrayView operator[](RecordTable::Field field) const { return fields[size_t(field - RecordTable::Zt)]; }
};
