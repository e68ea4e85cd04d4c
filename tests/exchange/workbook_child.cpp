// A workbook read in a process of its own, so that its peak memory is its own:
// workbook_child <database file> <workbook> import|preview applies the workbook
// to the database (or previews it) and writes one line on stdout,
// "read <result> <added> <add failed> <updated> <update failed> <peak bytes>
// <milliseconds>", where the peak is the most memory resident while reading,
// above what was resident just before.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

#include "exchange/ImportRehearsal.h"
#include "exchange/XlsxImporter.h"
#include "store/DatabaseTuning.h"
#include "store/RecordStore.h"

namespace {

// A field of /proc/self/status in bytes (given there in kB).
qint64 statusBytes(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Sets the high-water mark back to what is resident now.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    RecordStore db;
    if (!db.open(args[1], false) || !DatabaseTuning::apply(db))
        return 1;
    const qint64 idle = statusBytes("VmRSS");
    if (idle < 0 || !resetPeak())
        return 1;
    QElapsedTimer timer;
    timer.start();
    int result = 0;
    CsvImporter::Counts counts;
    if (args[3] == QStringLiteral("preview")) {
        const ImportPreview preview = ImportRehearsal::ofWorkbook(db, args[2], {});
        result = int(preview.end);
        counts = preview.counts;
    } else {
        XlsxImporter importer(db);
        result = int(importer.run(args[2]));
        counts = importer.counts();
    }
    const qint64 peak = statusBytes("VmHWM");
    std::printf("read %d %d %d %d %d %lld %lld\n", result, counts.added, counts.addFailed, counts.updated,
                counts.updateFailed, peak - idle, timer.elapsed());
    return 0;
}
