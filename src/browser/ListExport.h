#pragma once

#include "browser/RecordColumns.h"

// The export of the current view rides on a list refresh: while the export request
// is set, the refresh calls begin() on the UI thread as it starts, hands every row
// it lists to collect() and, when the walk read every row, calls conclude() (both
// on the thread that reads the rows, so the file is made and written there), then
// finish() on the UI thread at its end, with false when the statement could not
// run or the refresh was superseded.
class ListExport {
public:
    virtual ~ListExport() = default;
    virtual void begin() {}
    virtual void collect(const RecordRow& row) = 0;
    virtual void conclude() {}
    virtual void finish(bool completed) = 0;
};
