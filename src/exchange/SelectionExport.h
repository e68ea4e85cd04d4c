#pragma once

#include <QList>
#include <QString>
#include <atomic>

class RecordStore;

// The export of selected records: their whole texts, read by id a page at a
// time in the order given and written into the file as they come, so a
// selection of a million rows needs neither the whole file in memory nor the
// window's thread. The file takes the place of an old one only once complete;
// a record deleted meanwhile is left out. Touches no widget; runs on any thread.
namespace SelectionExport {

enum class Result {
    Written,
    ReadFailed,   // a page could not be read: nothing was written
    WriteFailed,  // the file could not be written: an old one is as it was
    Stopped,      // the stop flag was set between two pages: nothing was written
    TooLong,      // a value is longer than a workbook's cell holds: nothing was written
};

// maskedNumbers: every telephone number in MaskedNumber's form (个人信息保护).
Result write(RecordStore& db, const QList<qint64>& ids, const QString& path, const std::atomic_bool* stop = nullptr,
             bool maskedNumbers = false);
// The same as an Excel workbook.
Result writeWorkbook(RecordStore& db, const QList<qint64>& ids, const QString& path,
                     const std::atomic_bool* stop = nullptr, bool maskedNumbers = false);

}  // namespace SelectionExport
