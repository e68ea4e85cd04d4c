#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <optional>

#include "exchange/CsvImporter.h"
#include "exchange/WorkbookReader.h"

class RecordStore;

// Applies the first sheet of an Excel workbook to the records, a row as the CSV
// import applies a line (CsvImporter::apply: the same rule, counters and
// messages). The first row holds the export's titles in any order; other columns
// are left out. The sheet is read as a stream to check the whole workbook and
// count its rows before anything is written, so that a workbook that is damaged
// anywhere writes nothing; its lines are then applied from memory, or, past a
// bound, from a second read. Touches no widget; runs on any thread.
class XlsxImporter {
public:
    enum class Result {
        Applied,
        NotWorkbook,
        Encrypted,
        Damaged,
        TooLarge,
        TooManyStrings,  // the shared strings take more than the reader holds
        NoTitleRow,      // the first row lacks one of the titles the import reads
        Stopped,         // between two rows; the rows before stay applied
        ConnectionLost,  // the team's server went away; the rows counted before stay applied
    };

    // Where the columns the import reads stand: date, zt, yys, yps, tel, msr,
    // yndg, bs and yngs, as in CsvImporter::Line.
    using Columns = std::array<int, 9>;

    // The columns from a title row; nothing when a title is missing.
    static std::optional<Columns> findColumns(const WorkbookReader::Row& titles);
    // The line of a data row; an empty one when no column the import reads holds
    // anything (the row is left out), nothing for a cell too long (a failed addition).
    static std::optional<CsvImporter::Line> lineOf(const WorkbookReader::Row& cells, const Columns& columns,
                                                   bool date1904, bool* empty);
    // The message for a workbook that was refused; empty for the other results.
    static QString refusalText(Result result);

    explicit XlsxImporter(RecordStore& db) : m_lines(db) {}
    void setBounds(const WorkbookReader::Bounds& bounds) { m_bounds = bounds; }
    void setJournal(ImportJournal* journal) { m_lines.setJournal(journal); }
    // A dry run (see CsvImporter::setRehearsal): the sheet is read once, its
    // rows predicted as they come; a refusal found late still refuses.
    void setRehearsal(ImportRehearsal* rehearsal)
    {
        m_lines.setRehearsal(rehearsal);
        m_rehearsing = rehearsal != nullptr;
    }
    void setHeldBytes(qsizetype bytes) { m_heldBytes = bytes; }

    // afterRow gets the counts after each data row; rowsTotal() is known by then.
    Result run(const QString& path, const std::function<void(const CsvImporter::Counts&)>& afterRow = {},
               const std::atomic_bool* stop = nullptr);
    const CsvImporter::Counts& counts() const { return m_lines.counts(); }
    // The lines the check finds are kept for the writes while they take no more
    // than this many bytes; a sheet holding more is read again instead.
    static constexpr qsizetype heldBytes = 64 * 1024 * 1024;
    // The data rows of the sheet, counted by the check.
    qint64 rowsTotal() const { return m_rowsTotal; }

private:
    CsvImporter m_lines;
    bool m_rehearsing = false;
    WorkbookReader::Bounds m_bounds;
    qint64 m_rowsTotal = 0;
    qsizetype m_heldBytes = heldBytes;
};
