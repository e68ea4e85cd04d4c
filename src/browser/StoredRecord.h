#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <array>

// One record as a walk over the database meets it: the texts as the engine holds
// them (UTF-8, empty for NULL), valid only until the walk moves on. What the
// export of the view reads, so a million records cost no string per value.
struct StoredRecord {
    enum Field { Zt = 0, Yys, Yps, Tel, Msr, Yndg, Bs, Yngs, FieldCount };

    qint64 id = 0;
    QByteArrayView addtime;
    std::array<QByteArrayView, FieldCount> fields;  // in the order of the export's fields 4 to 11
};
