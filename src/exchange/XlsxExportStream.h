#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <memory>
#include <array>
#include <cstdint>
#include <vector>

#include "browser/StoredRecord.h"

class ReplacementFile;
struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;
using lxw_row_t = std::uint32_t;

// The Excel workbook of a stream of records, written while the records arrive:
// one sheet whose first row holds the CSV export's titles, then a row per record
// with the texts the CSV export carries, except that every character is kept
// (no character table limits it, a comma stays a comma) and a line break stays a
// line break. The date is a real date shown as the CSV shows it. The writer
// keeps one row in memory at a time; the workbook goes to a fresh owner-only
// file beside the target that takes the target's name only once complete.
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

    // The most characters a cell holds.
    static constexpr qsizetype maxCellChars = 32767;
    // Column widths are made to fit the titles and this many first records: the
    // widths go into the file before the rows.
    static constexpr int measuredRecords = 200;

private:
    struct HeldRecord {
        QByteArray addtime;
        std::vector<QByteArray> fields;
    };

    // Sets the widths, then writes the title row and the records held so far.
    void fitColumns();
    void writeRecord(QByteArrayView addtime, const std::array<QByteArrayView, StoredRecord::FieldCount>& fields);
    void writeText(lxw_row_t row, int column, const QString& text);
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
    std::vector<HeldRecord> m_held;  // the first records, until the widths are set
    std::vector<int> m_widths;       // in characters of the sheet's default font
    QByteArray m_lastAddtime;
    QDate m_lastDate;
};
