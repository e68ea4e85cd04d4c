#pragma once

#include <QList>
#include <QString>

#include "exchange/CsvImporter.h"

// What an import of a file would do, found by reading the file and the records
// without writing anything: the import's own counters, the lines that would
// fail and why, and the first records it would add or change. The apply that
// follows runs the import's rule anew, so a colleague's change in between
// counts there as usual.
struct ImportPreview {
    using Reason = CsvImporter::FailReason;
    struct Failure {
        qint64 place = 0;  // line of the CSV file, row of the sheet
        Reason reason = Reason::FewFields;
    };
    struct FieldChange {
        QString title;  // the column's title in the list
        QString before;
        QString after;
        bool operator==(const FieldChange&) const = default;
    };
    struct Change {
        qint64 place = 0;
        bool added = false;
        int records = 1;  // an update changes every record of the applicant
        QString yps;
        QString tel;
        QList<FieldChange> fields;  // for an addition every value written, before empty
    };
    enum class End {
        Read,      // the whole file was read
        Refused,   // refusal holds the import's own message
        Stopped,   // asked to stop
        BrokeOff,  // the file or the records could not be read to the end, or the server went away
    };

    // Records kept for the window: the counts cover every line all the same.
    static constexpr int shownChanges = 20;
    static constexpr int shownFailures = 1000;

    End end = End::Read;
    QString refusal;
    CsvImporter::Counts counts;
    QList<Failure> failures;
    QList<Change> changes;

    // "将添加N个，更新M个，失败K个"
    QString summaryText() const;
    static QString reasonText(Reason reason);
};
