#include "exchange/SelectionExport.h"

#include <QSaveFile>

#include "browser/RecordPages.h"
#include "common/PrivateFiles.h"
#include "exchange/CsvExportStream.h"

SelectionExport::Result SelectionExport::write(RecordStore& db, const QList<qint64>& ids, const QString& path,
                                               const std::atomic_bool* stop)
{
    QSaveFile file(path);
    if (path.isEmpty() || !PrivateFiles::openForWriting(file))
        return Result::WriteFailed;
    CsvExportStream stream;
    stream.begin(&file);
    const auto add = [&stream](const StoredRecord& record) { stream.add(record); };
    for (qsizetype first = 0; first < ids.size(); first += RecordPages::pageRows) {
        if (stop && stop->load(std::memory_order_relaxed))
            return Result::Stopped;
        const int count = int(qMin<qsizetype>(RecordPages::pageRows, ids.size() - first));
        if (!RecordPages::readStored(db, ids.constData() + first, count, add))
            return Result::ReadFailed;
    }
    // Uncommitted, the file leaves an old one as it was.
    return stream.end() && file.commit() ? Result::Written : Result::WriteFailed;
}
