#pragma once

#include <QByteArrayView>
#include <QList>
#include <QMetaType>

// Which records a colleague's writes touched, as their change notices tell it:
// the ids, or everything when the notice could not name them (too many, an
// emptied table, a database set up by an older program, notices missed while
// the connection was down).
struct ChangedRecords {
    bool everything = true;
    QList<qint64> ids;  // each id once, when not everything

    // A notice's payload ("<pid> <id>,<id>,..." or "<pid> *"); anything else
    // is everything.
    static ChangedRecords fromPayload(QByteArrayView payload);
    static ChangedRecords all() { return {}; }
    static ChangedRecords none() { return {false, {}}; }
    // Both together. Above idLimit ids it is cheaper to read the list again.
    void add(const ChangedRecords& other, qsizetype idLimit = 20000);

    bool operator==(const ChangedRecords&) const = default;
};

Q_DECLARE_METATYPE(ChangedRecords)
