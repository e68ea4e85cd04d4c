#include "browser/RecordColumns.h"

#include "store/RecordText.h"

QString RecordColumns::cellText(const RecordRow& row, int column)
{
    switch (column) {
        case Id:
            return QString::number(row.id);
        case Month:
            return QString::number(row.date.month()) + QStringLiteral("月份");
        case Date:
            return RecordText::storageDateText(row.date);
        case Weekday:
            return RecordText::weekdayName(row.date);
        case Zt:
            return row.zt;
        case Yys:
            return row.yys;
        case Yps:
            return row.yps;
        case Tel:
            return row.tel;
        case Msr:
            return row.msr;
        case Yndg:
            return row.yndg;
        case Bs:
            return row.bs;
        case Yngs:
            return row.yngs;
        default:
            return {};
    }
}
