#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <memory>
#include <array>
#include <atomic>
#include <thread>
#include <cstdint>
#include <vector>

#include "records/StoredRecord.h"

class ReplacementFile;
template <typename T>
class BoundedQueue;
struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;
using lxw_row_t = std::uint32_t;

// The Excel workbook of a stream of records, written while the records arrive:
// one sheet whose first row holds the CSV export's titles, then a row per record
// with the texts the CSV export carries, except that every character is kept
// (no character table limits it, a comma stays a comma) and a line break stays a
// line break. The date is a real date shown as the CSV shows it. The workbook
// goes to a fresh file beside the target (owner-only when new, else with the
// target's mode) that takes the target's name only once complete.
//
// The writer's own work per cell is several times what the caller spends
// reading a record, so the cells are handed to a thread of the stream's own in
// batches of prepared texts, a few batches at most: the caller reads and
// prepares the next records while the sheet takes the last ones, and memory
// stays bounded whatever the size of the view.
class XlsxExportStream {
public:
    enum class Result {
        Written,
        WriteFailed,  // the file could not be written: an old one is as it was
        TooLong,      // a value is longer than a cell holds: nothing was written
    };

    XlsxExportStream();
    ~XlsxExportStream();
    XlsxExportStream(const XlsxExportStream&) = delete;
    XlsxExportStream& operator=(const XlsxExportStream&) = delete;

    // Starts the workbook for path; a path that cannot be written fails at end().
    void begin(const QString& path);
    void add(const StoredRecord& record);
    // Completes the workbook and gives it the target's name.
    Result end();
    // Drops what was written; the target is as it was.
    void abandon();
    int recordCount() const { return m_recordCount; }

    // The most characters (UTF-16 units) a cell holds.
    static constexpr qsizetype maxCellChars = 32767;
    // Column widths are made to fit the titles and this many first records: the
    // widths go into the file before the rows.
    static constexpr int measuredRecords = 200;
    static constexpr int columnCount = 11;  // the list's columns 1 to 11

private:
    // One record's cells as the sheet takes them: each text ends with a zero in
    // the batch's bytes.
    struct PreparedRow {
        lxw_row_t row = 0;
        std::array<qint32, columnCount> at;  // where a cell's text starts; -1: no cell
        QDate date;                          // the date cell, when a real date
    };
    struct Batch {
        QByteArray bytes;
        std::vector<PreparedRow> rows;
    };
    static constexpr int batchRows = 256;
    static constexpr int batchesHeld = 4;

    // Prepares the record's cells into the open batch; false for a value longer
    // than a cell holds.
    bool prepare(QByteArrayView addtime, const std::array<QByteArrayView, StoredRecord::FieldCount>& fields);
    // Sets the widths from the records prepared so far, writes the title row and
    // starts the sheet's thread with them.
    void fitColumns();
    void sendBatch();
    // On the sheet's thread.
    void writeBatches();
    bool writeBatch(const Batch& batch);
    // Ends the sheet's thread; false when it could not write a cell.
    bool stopWriter(bool drain);
    void fail(Result result);

    std::unique_ptr<ReplacementFile> m_file;
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_dateFormat = nullptr;
    lxw_format* m_wrapFormat = nullptr;
    Result m_result = Result::Written;
    int m_recordCount = 0;
    lxw_row_t m_nextRow = 0;
    bool m_fitted = false;
    Batch m_batch;                    // being prepared; before the widths, the first records
    std::vector<int> m_widths;        // in characters of the sheet's default font
    QByteArray m_lastAddtime;
    QDate m_lastDate;
    QByteArray m_lastDateText;        // the date cell's text when Excel cannot hold the date
    std::array<QByteArray, 13> m_monthTexts;   // by month, 0 for none
    std::array<QByteArray, 8> m_weekdayTexts;  // by day of the week, 0 for none
    QByteArray m_valueScratch;

    std::unique_ptr<BoundedQueue<Batch>> m_batches;
    std::thread m_writer;
    std::atomic_bool m_writeFailed{false};
};
