#pragma once

#include <QString>

// What the record list is to show. Only the view, search and sort commands write
// it (and the CSV export its request flag); the list refresh only reads it.
struct ViewState {
    // Empty for all records, a status filter text, a field name for a field search,
    // or "时间" for a date-range search. Any other text shows all records.
    QString viewMode;
    QString searchText;
    int sortColumn = 0;   // 0: default order (newest first); 1-11: list column
    int sortCounter = 0;  // 0 descending, otherwise ascending
    bool exportRequest = false;
};
