#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "records/RecordTable.h"

class RecordStore;

// What one import did to the records, so that it can be taken back: the records
// it added, and for the records it changed their values before it. Each line's
// applicant is read once, before its write and inside the write's applicant
// lock, and that reading is also the line's count; what the write leaves is
// known from the values it wrote (an addition reads only its new record's id).
// What a line found stays pending until its write is committed, and is dropped
// when the write was not kept. Taking it back touches only records that are
// still as the import left them: a record a colleague changed or deleted since
// is left alone and named. Everything goes through the store's face, so it works
// the same on the embedded file and on the team's server.
class ImportJournal {
public:
    // addtime, zt, yys, yps, tel, msr, yndg, bs, yngs, in table order, with
    // NULL told from empty text (a NULL field's text is empty).
    struct Values {
        std::array<QString, RecordTable::FieldCount> texts;
        quint32 nulls = 0;  // bit i: field i is NULL

        bool isNull(size_t field) const { return (nulls >> field) & 1u; }
        // As a bound value: a null QVariant for NULL.
        QVariant at(size_t field) const { return isNull(field) ? QVariant() : QVariant(texts[field]); }
        bool operator==(const Values&) const = default;
    };

    // Before one line's write, inside its applicant lock, on the writing
    // connection: reads the applicant's stored records. Returns how many there
    // are, as the import's count would, or RecordStatements::countFailed when
    // they could not be read.
    int before(RecordStore& db, const QString& yps, const QString& tel);
    // After the line's write: it added one record with these values, or set
    // every record found before to them (yps and tel are those it matched).
    void added(RecordStore& db, const Values& written);
    void updated(const Values& written);
    // The pending lines' findings were committed, or were not kept.
    void keepPending();
    void dropPending();

    int addedCount() const { return m_added; }
    int changedCount() const { return int(m_entries.size()) - m_added; }
    bool isEmpty() const { return m_entries.empty(); }

    struct Undone {
        int deleted = 0;                // records the import added, deleted again
        int restored = 0;               // records the import changed, their old values back
        QStringList keptApplicants;     // "应聘者（电话）" of records changed since, left alone
        bool failed = false;            // nothing was taken back; the journal is kept for another try
    };
    // Records taken back so far, of all, while the undo runs.
    using Progress = std::function<void(int done, int total)>;
    // Takes the import back in one transaction: all of it or, when any
    // statement fails or the connection is lost, none of it. The journal is
    // empty afterwards unless the undo failed.
    Undone undo(RecordStore& db, const Progress& progress = {});

private:
    struct Entry {
        std::optional<Values> before;  // none: the import added the record
        Values after;
    };
    // The records of an applicant by id, read with NULL told from empty text.
    static std::map<qint64, Values> read(RecordStore& db, const QString& yps, const QString& tel, bool* ok);

    std::map<qint64, Values> m_lineBefore;
    bool m_lineBeforeRead = false;
    std::vector<std::pair<qint64, Entry>> m_pending;
    std::map<qint64, Entry> m_entries;
    int m_added = 0;
};
