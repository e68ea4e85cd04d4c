#include "records/Record.h"

#include "common/RecordText.h"
#include "store/StoreRows.h"

QVariantList Record::values() const
{
    return {addtime, zt, yys, yps, tel, msr, yndg, bs, yngs};
}

bool Record::arrived() const
{
    return RecordText::isYes(yndg);
}

bool Record::tracked() const
{
    return RecordText::isYes(yngs);
}

QString Records::recordColumns()
{
    return RecordTable::recordList();
}

QString Records::selectRecords()
{
    return QStringLiteral("select ") + recordColumns() + QStringLiteral(" from ") + RecordTable::table();
}

Record Records::read(const StoreRows& rows)
{
    Record record;
    record.id = rows.integerAt(0);
    for (int f = 0; f < RecordTable::FieldCount; ++f)
        record[RecordTable::Field(f)] = rows.textAt(1 + f);
    return record;
}
