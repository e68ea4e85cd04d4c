#include "records/RecordColumns.h"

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

QString RecordColumns::cellText(const Record& record, int column)
{
    if (column == Id)
        return QString::number(record.id);
    if (column == Month || column == Date || column == Weekday)
        return dateCellText(RecordText::readDay(record.addtime), column);
    if (column >= Zt && column < Count)
        return record[fieldOf(Column(column))];
    return {};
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
