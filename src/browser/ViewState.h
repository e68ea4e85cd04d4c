#pragma once

#include <QString>

// What the record list is to show. Only the view, search and sort commands write
// it; the list refresh only reads it.
struct ViewState {
    // Empty for all records, a status filter text, a field name for a field search,
    // or the date-range mode for a date-range search. Any other text shows all records.
    QString viewMode;
    QString searchText;
    int sortColumn = 0;   // 0: default order (newest first); 1-11: list column
    int sortCounter = 0;  // 0 descending, otherwise ascending
};

// The view modes' texts: the menu shows them and the list refresh reads them back.
namespace ViewModes {

// Status filters, in the order of the "查看状态" menu.
enum StatusFilter { AllRecords = 0, Arrived, NotArrived, Tracked, NotTracked, StatusFilterCount };

// "所有信息", "已到岗", "未到岗", "已录用跟踪", "未录用跟踪"; empty for any other number.
inline QString statusFilterText(int filter)
{
    switch (filter) {
        case AllRecords:
            return QStringLiteral("所有信息");
        case Arrived:
            return QStringLiteral("已到岗");
        case NotArrived:
            return QStringLiteral("未到岗");
        case Tracked:
            return QStringLiteral("已录用跟踪");
        case NotTracked:
            return QStringLiteral("未录用跟踪");
        default:
            return {};
    }
}

inline QString dateRange()
{
    return QStringLiteral("时间");
}

}  // namespace ViewModes
