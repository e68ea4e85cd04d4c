#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <atomic>
#include <functional>
#include <optional>

class SqliteDB;

// Applies a CSV file this program exported to the records: a line whose applicant
// and telephone are stored updates every such record, any other line adds one.
// Each line is counted and written under the applicant write lock and committed
// by itself, so lines applied before a failure stay applied. Touches no widget;
// runs on any thread.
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
        bool operator==(const Counts&) const = default;
    };

    // The fields of one data line that are written; month and weekday are not.
    struct Line {
        QString date;
        QString zt;
        QString yys;
        QString yps;
        QString tel;
        QString msr;
        QString yndg;  // already "是" or "否"
        QString bs;
        QString yngs;  // already "是" or "否"
    };

    enum class Result {
        Applied,      // every data line was applied (some may have failed)
        NotExported,  // the text lacks the export header line followed by CR LF
        Stopped,      // the caller asked to stop between two lines
    };

    // The file's text when it holds the export header line followed by CR LF
    // anywhere; nothing otherwise (also for UTF-8 files and bare LF line ends).
    static std::optional<QString> exportedText(QByteArrayView bytes);
    // The lines to apply, in file order: the text is split at CR LF only, line 1
    // is skipped whatever it holds, and lines without an ASCII comma are left out.
    static QStringList dataLines(const QString& text);
    // Fields taken by position; nothing when the line has fewer than eleven.
    static std::optional<Line> parseLine(QStringView line);

    explicit CsvImporter(SqliteDB& db) : m_db(db) {}

    // Counts the records of the line's applicant and adds or updates; an
    // incomplete line counts as a failed addition.
    void apply(const std::optional<Line>& line);
    const Counts& counts() const { return m_counts; }

    // The whole file, with the counts starting from zero: checks it, then applies
    // every data line, calling afterLine with the counts after each. A set stop
    // flag ends the run between lines.
    Result run(QByteArrayView bytes, const std::function<void(const Counts&)>& afterLine = {},
               const std::atomic_bool* stop = nullptr);

private:
    bool add(const Line& line);
    bool update(const Line& line);

    SqliteDB& m_db;
    Counts m_counts;
};
