#include "exchange/SelectionExport.h"

#include <QSaveFile>
#include <functional>

#include "browser/MaskedRecord.h"
#include "browser/RecordPages.h"
#include "common/PrivateFiles.h"
#include "exchange/CsvExportStream.h"
#include "exchange/XlsxExportStream.h"

namespace {

// Hands the records to add a page at a time; Written when every page was read.
SelectionExport::Result readPages(RecordStore& db, const QList<qint64>& ids, const std::atomic_bool* stop,
                                  bool maskedNumbers, std::function<void(const StoredRecord&)> add)
{
    if (maskedNumbers) {
        add = [writeRecord = std::move(add)](const StoredRecord& record) {
            QByteArray scratch;
            writeRecord(maskedRecord(record, scratch));
        };
    }
    for (qsizetype first = 0; first < ids.size(); first += RecordPages::pageRows) {
        if (stop && stop->load(std::memory_order_relaxed))
            return SelectionExport::Result::Stopped;
        const int count = int(qMin<qsizetype>(RecordPages::pageRows, ids.size() - first));
        if (!RecordPages::readStored(db, ids.constData() + first, count, add))
            return SelectionExport::Result::ReadFailed;
    }
    return SelectionExport::Result::Written;
}

}  // namespace

SelectionExport::Result SelectionExport::write(RecordStore& db, const QList<qint64>& ids, const QString& path,
                                               const std::atomic_bool* stop, bool maskedNumbers)
{
    QSaveFile file(path);
    if (path.isEmpty() || !PrivateFiles::openForWriting(file))
        return Result::WriteFailed;
    CsvExportStream stream;
    stream.begin(&file);
    const Result read =
        readPages(db, ids, stop, maskedNumbers, [&stream](const StoredRecord& record) { stream.add(record); });
    if (read != Result::Written)
        return read;
    // Uncommitted, the file leaves an old one as it was.
    return stream.end() && file.commit() ? Result::Written : Result::WriteFailed;
}

SelectionExport::Result SelectionExport::writeWorkbook(RecordStore& db, const QList<qint64>& ids, const QString& path,
                                                       const std::atomic_bool* stop, bool maskedNumbers)
{
    XlsxExportStream stream;
    stream.begin(path);
    const Result read =
        readPages(db, ids, stop, maskedNumbers, [&stream](const StoredRecord& record) { stream.add(record); });
    if (read != Result::Written)
        return read;  // the stream drops its file
    switch (stream.end()) {
        case XlsxExportStream::Result::Written:
            return Result::Written;
        case XlsxExportStream::Result::TooLong:
            return Result::TooLong;
        case XlsxExportStream::Result::WriteFailed:
            break;
    }
    return Result::WriteFailed;
}
