#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>

#include "exchange/CsvImporter.h"
#include "exchange/ImportPreview.h"

class QIODevice;
class RecordStore;

// The import's dry run: each line is taken through CsvImporter::decide as the
// import takes it, with the count read from the records and from the lines
// before it in the same file (a line that adds an applicant makes a later line
// of that applicant an update), but nothing is written. Reads only; runs on any
// thread.
class ImportRehearsal {
public:
    // Progress of the one read of the file: lines or rows taken so far, and in
    // all as far as can be told yet (for a CSV file from the bytes read, for a
    // workbook not before its end: 0).
    using Progress = std::function<void(qint64 done, qint64 total)>;

    // What importing the CSV file, or the first sheet of the workbook, would do:
    // the file read once, by the import's own reading.
    static ImportPreview ofCsv(RecordStore& db, QIODevice& device, const Progress& progress = {},
                               const std::atomic_bool* stop = nullptr);
    static ImportPreview ofWorkbook(RecordStore& db, const QString& path, const Progress& progress = {},
                                    const std::atomic_bool* stop = nullptr);

    explicit ImportRehearsal(RecordStore& db) : m_db(db) {}

    // What the import would make of the line at place; incomplete tells why a
    // line that could not be read whole fails.
    CsvImporter::Outcome rehearse(qint64 place, const std::optional<CsvImporter::Line>& line,
                                  CsvImporter::FailReason incomplete);
    ImportPreview take() { return std::exchange(m_preview, {}); }

private:
    using Key = std::pair<QString, QString>;  // yps, tel
    // addtime, zt, yys, msr, yndg, bs, yngs: what an update writes.
    using Values = std::array<QString, 7>;
    struct Written {
        Values values;
        int records = 1;
    };

    static Values valuesOf(const CsvImporter::Line& line, bool added);
    // A text as the rehearsal holds it past the line that brought it: a long
    // one as what the list shows of it and a digest of the whole, so that the
    // applicants a file adds and the changes shown do not hold megabytes each.
    static QString heldForm(const QString& text);
    static Values heldForm(const Values& values);
    // What the import's count would find: the applicant's records in id order
    // (their values only when withValues), with their number, or countFailed
    // when the walk broke off.
    QList<Values> readStored(const CsvImporter::Line& line, bool withValues, int* count);
    // Whether the database takes every text the step writes as it is.
    bool storable(const CsvImporter::Line& line, bool added) const;
    void fail(qint64 place, CsvImporter::FailReason reason);
    // Sets halt, which ends the reading of the file, once the caller asks to
    // stop or a read of the records failed: what the import would find there
    // is unknown, so the counts would be wrong from that line on.
    void haltOn(const std::atomic_bool* stop, std::atomic_bool* halt) const;
    void noteChange(qint64 place, const CsvImporter::Line& line, bool added, int records, const QList<Values>& before,
                    const Values& after);

    RecordStore& m_db;
    ImportPreview m_preview;
    // Every applicant the file adds: a later line of it updates.
    QSet<Key> m_added;
    // What the file has written into its applicants' records so far, for the old
    // values of a later change; kept only while changes are still collected.
    QHash<Key, Written> m_written;
    bool m_readFailed = false;  // a read of the records failed: the preview broke off
};
