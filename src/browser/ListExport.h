#pragma once

#include "records/StoredRecord.h"

// The export of the current view rides on a list refresh: the refresh that
// RecordBrowser::refreshExporting() asks for calls begin() on the UI thread as it starts, hands every row
// it lists to collect() with the texts as the database holds them and, when the
// walk has stopped, calls conclude() (both on the thread that reads the rows, so
// the file is made and written there) with true only when it read every row, then
// finish() on the UI thread at its end, with false when the statement could not
// run or the refresh was superseded.
class ListExport {
public:
    virtual ~ListExport() = default;
    virtual void begin() {}
    virtual void collect(const StoredRecord& record) = 0;
    virtual void conclude(bool completed) { Q_UNUSED(completed); }
    virtual void finish(bool completed) = 0;
};
