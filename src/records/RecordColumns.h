#pragma once

#include <QDate>
#include <QString>
#include <array>

#include "records/Record.h"

// The twelve columns of the record list, which the export writes too: 0 is the
// hidden id, 1-11 the visible ones; 1-3 show the date, 4-11 the eight texts
// after it in table order.
namespace RecordColumns {

enum Column { Id = 0, Month, Date, Weekday, Zt, Yys, Yps, Tel, Msr, Yndg, Bs, Yngs, Count };

// The stored field a column 4-11 shows.
constexpr RecordTable::Field fieldOf(Column column)
{
    return RecordTable::Field(column - Zt + RecordTable::Zt);
}

// The column that shows a stored field: the date for addtime.
constexpr Column columnOf(RecordTable::Field field)
{
    return field == RecordTable::Addtime ? Date : Column(field - RecordTable::Zt + Zt);
}

struct Layout {
    const char* title;  // header title at creation
    int width;
    bool centred;
};

inline constexpr std::array<Layout, Count> layouts = {{
    {"id", 0, false},
    {"月份", 60, true},
    {"日期", 80, true},
    {"星期", 70, true},
    {"主体", 100, true},
    {"邀约者", 70, true},
    {"应聘者", 80, true},
    {"电话号码", 100, true},
    {"面试人", 80, true},
    {"是否到岗", 60, true},
    {"备注（未到岗原因）", 220, false},
    {"录用跟踪", 60, true},
}};

inline QString title(int column)
{
    return QString::fromUtf8(layouts[size_t(column)].title);
}

// The month, date or weekday cell of a record dated date; empty for other columns.
QString dateCellText(const QDate& date, int column);

// The text a cell of record shows; the date cells show its date as read by the
// date reading (100-01-01 when it names no date).
QString cellText(const Record& record, int column);

// A cell shows at most this many characters of a value, which is more than any
// remark typed by hand: laying out a text of megabytes for one cell would hold
// the window for seconds.
inline constexpr int maxCellChars = 1000;
// text as stored, line breaks included, when it has at most maxCellChars
// characters; else its first maxCellChars characters and "…". The editor and
// the export use the whole value.
QString cellPrefix(QStringView text);

}  // namespace RecordColumns
