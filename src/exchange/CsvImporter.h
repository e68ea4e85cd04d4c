#pragma once

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "records/Record.h"

class ImportJournal;
class ImportRehearsal;
class QIODevice;
class RecordStore;

// Applies a CSV file this program exported to the records: a line whose applicant
// and telephone are stored updates every such record, any other line adds one.
// The file is read line by line, so its size does not matter to memory.
// Each line is counted and written under the applicant write lock, and lines
// are committed a few hundred at a time (a group): each commit costs a write to
// the embedded file's log or a wait for the team server's disk. The counts
// reported are those of committed lines only, so lines counted before a failure
// or a crash stay applied. Touches no widget; runs on any thread.
class CsvImporter {
public:
    // The four counters of one import.
    struct Counts {
        int added = 0;
        int addFailed = 0;
        int updated = 0;
        int updateFailed = 0;

        // "【导入CSV】添加成功：…个，失败：…个。更新成功：…个，失败：…个。"
        QString statusText() const;
        // The same counts of a workbook's import: "【导入Excel】添加成功：…".
        QString workbookStatusText() const;
        bool operator==(const Counts&) const = default;

    private:
        QString textUnder(const QString& tag) const;
    };

    // The fields of one data line that are written; month and weekday are not.
    // One line of a file read into a record: the date field as written in
    // addtime, yndg and yngs already "是" or "否"; the id stays 0.
    using Line = Record;
    // What an update of a known applicant writes: every field but the two
    // (yps and tel) that find it.
    static constexpr std::array<RecordTable::Field, 7> updatedFields = {
        RecordTable::Addtime, RecordTable::Zt, RecordTable::Yys, RecordTable::Msr,
        RecordTable::Yndg,    RecordTable::Bs, RecordTable::Yngs};

    // Why a line fails before anything is written.
    enum class FailReason {
        FewFields,    // a CSV line with a comma but fewer than eleven fields
        LineTooLong,  // a CSV line longer than maxLineBytes
        CellTooLong,  // a workbook cell longer than its reader keeps
        CountFailed,  // the applicant's stored records could not be counted
        NotStorable,  // the database takes none of the line's texts as they are
    };

    // The rule for one line, given how many stored records the duplicate rule
    // matches (or RecordStatements::countFailed): the import applies it, and the
    // preview predicts with it.
    enum class Step { Fail, Add, Update };
    static Step decide(const std::optional<Line>& line, int matching);
    // What a line ends as, and how it is counted.
    enum class Outcome { Added, AddFailed, Updated, UpdateFailed };
    static void count(Outcome outcome, Counts& counts);
    // The addtime a new record gets, and the one the applicant's records get.
    static QString addedDate(const Line& line);
    static QString updatedDate(const Line& line);

    enum class Result {
        Applied,         // every data line was applied (some may have failed)
        NotExported,     // the first line is not the export header line ended by CR LF
        Stopped,         // the caller asked to stop between two lines
        ReadFailed,      // the file could not be read to its end; the lines before stay applied
        ConnectionLost,  // the team's server went away; the lines counted before stay applied
    };

    // "请打开从本软件导出的信息表！": the message for a file refused as NotExported.
    static QString notExportedText();

    // A data line longer than this is passed over and counted as a failed
    // addition: no record the program writes comes near it, and holding it
    // costs several times its size.
    static constexpr qsizetype maxLineBytes = 4 * 1024 * 1024;

    // Whether a file's first line (without its CR LF) marks an exported file: it
    // ends with the export header line, in GBK.
    static bool isHeaderLine(QByteArrayView firstLine);
    // Whether the device holds the header line with its CR LF anywhere; reads it
    // from its start in pieces.
    static bool holdsHeaderLine(QIODevice& device);
    // Whether a line is applied at all: one without an ASCII comma is left out.
    static bool isDataLine(QStringView line);
    // Fields taken by position; nothing when the line has fewer than eleven.
    static std::optional<Line> parseLine(QStringView line);

    explicit CsvImporter(RecordStore& db) : m_db(db) {}
    // Tells the journal what each committed line added or changed.
    void setJournal(ImportJournal* journal) { m_journal = journal; }
    // A dry run: every line goes to the rehearsal, which reads the records and
    // predicts, instead of being written; the counts are its predictions.
    void setRehearsal(ImportRehearsal* rehearsal) { m_rehearsal = rehearsal; }

    // Counts the records of the line's applicant and adds or updates; an
    // incomplete line counts as a failed addition. False when the line failed
    // because the connection to the team's server was lost.
    bool apply(const std::optional<Line>& line);
    // The same for the line or row at place, where an incomplete one fails for
    // the reason given (told by the preview).
    bool apply(const std::optional<Line>& line, qint64 place, FailReason incomplete);
    const Counts& counts() const { return m_counts; }

    // Lines from a reader of another format, applied as run() applies its lines:
    // committed in groups, afterLine called with the counts each time lines were
    // committed. size is the line's size (it bounds a group), bytesDone how far
    // the reader has read with it. endLines() commits the open group; it must
    // follow the last line and precede any way out. Both are false when the
    // connection to the team's server was lost.
    bool applyNext(std::optional<Line> line, qsizetype size, qint64 bytesDone,
                   const std::function<void(const Counts&)>& afterLine);
    bool endLines(const std::function<void(const Counts&)>& afterLine);

    // The whole file, with the counts starting from zero: checks its first line,
    // then reads and applies one data line after another, calling afterLine with
    // the counts each time lines were committed: after each group, or after each
    // line where no group could be begun. A set stop flag ends the run between
    // lines.
    // A lost connection to the team's server ends it after the line that found it
    // lost (counted as failed; the uncommitted rest of its group is not counted):
    // every further line would fail too, or, with the server back part-way, leave
    // a gap in the middle of the file.
    Result run(QIODevice& device, const std::function<void(const Counts&)>& afterLine = {},
               const std::atomic_bool* stop = nullptr);
    Result run(QByteArrayView bytes, const std::function<void(const Counts&)>& afterLine = {},
               const std::atomic_bool* stop = nullptr);

    // How far the running import has read, for a progress report from afterLine:
    // bytes of the lines committed so far, CR LF included, and of the whole file.
    qint64 bytesDone() const { return m_bytesDone; }
    qint64 bytesTotal() const { return m_bytesTotal; }

    // A group is committed when it holds this many lines or bytes of lines, or
    // has been open this long: its locks keep a colleague's save of one of its
    // applicants (on the embedded file: any other writer) waiting, and the
    // others' lists see its lines only when it is in.
    static constexpr int groupLines = 500;
    static constexpr qsizetype groupBytes = 1024 * 1024;
    static constexpr int groupMilliseconds = 100;

private:
    using AfterLine = std::function<void(const Counts&)>;
    struct Pending {
        std::optional<Line> line;
        qint64 bytesDone = 0;
    };

    bool add(const Line& line);
    bool update(const Line& line);
    // Applies a line, counting it in counts; false when it failed because the
    // connection to the team's server was lost. writeFailed tells whether a write
    // was tried and not kept (inside a group, that spoiled it).
    bool applyCounting(const std::optional<Line>& line, Counts& counts, bool* writeFailed);
    bool applyInGroup(std::optional<Line> line, qsizetype size, qint64 bytesDone, const AfterLine& afterLine);
    // Commits the open group and reports its counts. A group that could not be
    // kept is applied again line by line. False when the connection was lost.
    bool endGroup(const AfterLine& afterLine);

    RecordStore& m_db;
    ImportJournal* m_journal = nullptr;
    ImportRehearsal* m_rehearsal = nullptr;
    Counts m_counts;
    std::vector<Pending> m_group;  // the lines of the open group, to apply again should it fail
    Counts m_groupCounts;          // m_counts with the open group's lines
    qsizetype m_groupBytes = 0;
    QElapsedTimer m_groupTimer;
    qint64 m_bytesDone = 0;
    qint64 m_bytesTotal = 0;
    bool m_grouping = false;  // the lines are applied in groups
};
