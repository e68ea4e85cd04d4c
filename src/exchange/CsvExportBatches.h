#pragma once

#include <QByteArray>
#include <QThreadPool>
#include <memory>
#include <vector>

#include "browser/RecordColumns.h"
#include "exchange/CsvExporter.h"

// The export file of a stream of records, made while the records still arrive:
// the lines are built as each record comes, and every few thousand lines go to a
// worker thread to be encoded, so the list refresh that exports the view hardly
// waits for the file. The bytes are those of one CsvExporter fed the same records.
class CsvExportBatches {
public:
    CsvExportBatches();
    ~CsvExportBatches();
    CsvExportBatches(const CsvExportBatches&) = delete;
    CsvExportBatches& operator=(const CsvExportBatches&) = delete;

    void add(const RecordRow& row);
    int recordCount() const { return m_recordCount; }
    // Waits for the worker; the header line and every record's line.
    QByteArray fileBytes();
    void clear();

    static constexpr int batchRecords = 4000;

private:
    void submitPending();

    QThreadPool m_pool;  // one thread, so batches are encoded one after another
    CsvExporter m_pending;
    std::vector<std::shared_ptr<QByteArray>> m_parts;  // each written by its batch only
    int m_recordCount = 0;
};
