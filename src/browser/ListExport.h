#pragma once

#include "browser/RecordColumns.h"

// The export of the current view rides on a list refresh: while the export request
// is set, the refresh hands every row it lists to collect() (on the thread that
// reads the rows) and calls finish() on the UI thread at its end, with false when
// the statement could not run or the refresh was superseded.
class ListExport {
public:
    virtual ~ListExport() = default;
    virtual void collect(const RecordRow& row) = 0;
    virtual void finish(bool completed) = 0;
};
