#include "browser/RecordColumns.h"

#include "common/RecordText.h"

QString RecordColumns::dateCellText(const QDate& date, int column)
{
    switch (column) {
        case Month: {
            // Shared texts: an export asks for one for every listed record.
            // QDate gives month 0 for no date.
            static const std::array<QString, 13> names = [] {
                std::array<QString, 13> texts;
                for (int month = 0; month <= 12; ++month)
                    texts[size_t(month)] = QString::number(month) + QStringLiteral("月份");
                return texts;
            }();
            return names[size_t(date.month())];
        }
        case Date:
            return RecordText::storageDateText(date);
        case Weekday:
            return RecordText::weekdayName(date);
        default:
            return {};
    }
}

QString RecordColumns::cellText(const RecordRow& row, int column)
{
    switch (column) {
        case Id:
            return QString::number(row.id);
        case Month:
        case Date:
        case Weekday:
            return dateCellText(row.date, column);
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

QString RecordColumns::cellPrefix(QStringView text)
{
    // Counted in characters, as the statement that reads the cells cuts them: a
    // character outside the basic plane takes two UTF-16 units.
    qsizetype end = 0;
    for (int chars = 0; end < text.size() && chars < maxCellChars; ++chars)
        end += end + 1 < text.size() && text[end].isHighSurrogate() && text[end + 1].isLowSurrogate() ? 2 : 1;
    if (end == text.size())
        return text.toString();
    return text.first(end).toString() + QChar(0x2026);
}
