#pragma once

#include <QList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "browser/ListStatement.h"
#include "records/StoredRecord.h"

class RecordStore;

// Walks the rows a list statement selects, counting them as it goes, and hands
// on the listed ids in batches: a small first one, so the first screenful shows
// at once, then fewer, larger ones, so the window takes a million rows in a
// handful of event rounds. Only the id and the two counted flags are read,
// unless every row's texts are wanted too (the export of the view). Runs on any
// thread; touches no widget.
class RecordReader {
public:
    struct Summary {
        bool opened = false;  // false: the statement could not run, or its walk failed midway
        bool cancelled = false;
        int total = 0;
        int arrived = 0;
        int tracked = 0;
        // The ids counted as arrived and as tracked, in list order.
        std::shared_ptr<std::vector<qint64>> arrivedIds = std::make_shared<std::vector<qint64>>();
        std::shared_ptr<std::vector<qint64>> trackedIds = std::make_shared<std::vector<qint64>>();
    };
    using BatchSink = std::function<void(QList<qint64>&& ids)>;
    using RowSink = std::function<void(const StoredRecord& record)>;

    static constexpr int firstBatchRows = 256;
    static constexpr int batchMilliseconds = 50;

    // rowSink, when set, sees every row in list order with all its texts as the
    // engine holds them (read with the full statement). A set cancel flag ends the walk early with
    // cancelled = true.
    static Summary read(RecordStore& db, const ListStatement& statement, const BatchSink& batchSink,
                        const RowSink& rowSink = {}, const std::atomic_bool* cancel = nullptr);
};
