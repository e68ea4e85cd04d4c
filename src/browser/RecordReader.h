#pragma once

#include <QList>
#include <atomic>
#include <functional>

#include "browser/ListStatement.h"
#include "browser/ListedRecord.h"
#include "browser/RecordColumns.h"

class SqliteDB;

// Reads the rows a list statement selects, counting them as it goes. Rows leave
// in batches (a few thousand, or every 16 ms), so the window gets them in a few
// event rounds instead of one per row. Runs on any thread; touches no widget.
class RecordReader {
public:
    struct Summary {
        bool opened = false;  // false: the statement could not run
        bool cancelled = false;
        int total = 0;
        int arrived = 0;
        int tracked = 0;
    };
    using BatchSink = std::function<void(QList<ListedRecord>&& batch)>;
    using RowSink = std::function<void(const RecordRow& row)>;

    static constexpr int batchRows = 2000;
    static constexpr int batchMilliseconds = 16;

    // rowSink, when set, sees every row in list order (the export's data lines).
    // A set cancel flag ends the walk early with cancelled = true.
    static Summary read(SqliteDB& db, const ListStatement& statement, const BatchSink& batchSink,
                        const RowSink& rowSink = {}, const std::atomic_bool* cancel = nullptr);
};
