#include "records/RecordTable.h"

#include <span>

QString RecordTable::joined(const Field* fields, size_t count, QLatin1StringView suffix)
{
    QString text;
    for (const Field field : std::span(fields, count)) {
        if (!text.isEmpty())
            text += QLatin1StringView(", ");
        text += columnName(field);
        text += suffix;
    }
    return text;
}

QString RecordTable::fieldList()
{
    return joined({Addtime, Zt, Yys, Yps, Tel, Msr, Yndg, Bs, Yngs});
}

QString RecordTable::recordList()
{
    return QLatin1StringView(id) + QLatin1StringView(", ") + fieldList();
}

QString RecordTable::isYes(Field field)
{
    return columnName(field) + QStringLiteral("='是'");
}

QString RecordTable::isNotYes(Field field)
{
    return columnName(field) + QStringLiteral("<>'是' or ") + columnName(field) + QStringLiteral(" is null");
}

QString RecordTable::applicantCondition()
{
    return columnName(Yps) + QStringLiteral(" = ? and ") + columnName(Tel) + QStringLiteral(" = ?");
}
