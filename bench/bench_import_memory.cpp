// Memory of the CSV import against the size of the file: the peak resident
// memory above idle while the importer refuses a 200 MB file that is no export,
// and while it applies a 200 MB export (20,000 data lines among long lines
// without commas, two of them near the longest line it holds). The baseline,
// measured in the same run, is what reading the whole file and decoding it, as
// the import used to, costs for the same file.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include "ProcessMemory.h"
#include "exchange/CsvImporter.h"
#include "store/DatabaseFile.h"
#include "store/DatabaseTuning.h"
#include "common/GbkCodec.h"
#include "store/RecordStore.h"

using ProcessMemory::megabytes;
using ProcessMemory::resetPeak;
using ProcessMemory::statusKilobytes;

namespace {

constexpr qint64 fileBytes = qint64(200) * 1024 * 1024;

void writeFile(const QString& path, const QByteArray& start, const QList<QByteArray>& lines, qint64 size)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(start);
    qint64 written = start.size();
    for (qsizetype i = 0; written < size; ++i) {
        const QByteArray& line = lines[i % lines.size()];
        file.write(line);
        written += line.size();
    }
}

struct Figures {
    double peakMb = 0;
    double ms = 0;
    CsvImporter::Result result = CsvImporter::Result::Applied;
    CsvImporter::Counts counts;
};

Figures importFile(RecordStore& db, const QString& path)
{
    Figures figures;
    const long idle = resetPeak();
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    CsvImporter importer(db);
    figures.result = importer.run(file);
    figures.ms = timer.nsecsElapsed() / 1e6;
    figures.peakMb = megabytes(statusKilobytes("VmHWM:") - idle);
    figures.counts = importer.counts();
    return figures;
}

// The whole file in memory and decoded, as a whole-file reader holds it.
double wholeFilePeakMb(const QString& path)
{
    const long idle = resetPeak();
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        const QString text = Gbk::decode(bytes);
        if (text.isEmpty())
            std::printf("whole file read nothing\n");
    }
    return megabytes(statusKilobytes("VmHWM:") - idle);
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    DatabaseFile::ensure(dir.path());
    RecordStore db;
    db.open(DatabaseFile::databasePath(dir.path()), false);
    DatabaseTuning::apply(db);

    const QByteArray header =
        Gbk::encode(u"月份,日期,星期,主体,邀约者,应聘者,电话号码,面试人,是否到岗,备注（未到岗原因）,录用跟踪\r\n");
    // The codec's tables and the statements are made once, before anything is measured.
    {
        CsvImporter warmUp(db);
        warmUp.run(header + Gbk::encode(u"3月份,2024-03-05,周二,主体,邀约,预热,1,面试,是,备注,否\r\n"));
    }

    const QString other = dir.filePath(QStringLiteral("other.csv"));
    writeFile(other, QByteArray(), {Gbk::encode(u"姓名,电话,地址,一行别的表格的内容\r\n")}, fileBytes);
    const double otherBaseline = wholeFilePeakMb(other);
    const Figures refused = importFile(db, other);
    std::printf(
        "BENCH import_memory_refused ratio=%.3f value=%.1f unit=MB_above_idle file_mb=200 ms=%.0f "
        "whole_file_mb=%.1f refused=%d\n",
        refused.peakMb / otherBaseline, refused.peakMb, refused.ms, otherBaseline,
        int(refused.result == CsvImporter::Result::NotExported));
    QFile::remove(other);

    // 20,000 data lines, each followed by 10 KB of comma-less lines, and two
    // data lines whose remark is 3.5 MB.
    QList<QByteArray> lines;
    const QByteArray filler = QByteArray(1022, 'x') + "\r\n";
    for (int i = 0; i < 20000; ++i) {
        lines.append(
            Gbk::encode(QStringLiteral("3月份,2024-03-05,周二,主体,邀约,应聘者%1,138%1,面试,是,备注,否\r\n").arg(i)));
        for (int j = 0; j < 10; ++j)
            lines.append(filler);
        if (i == 5000 || i == 15000) {
            lines.append(Gbk::encode(QStringLiteral("3月份,2024-03-05,周二,主体,邀约,长备注%1,1,面试,是,").arg(i)) +
                         QByteArray(3500 * 1024, 'r') + ",否\r\n");
        }
    }
    const QString valid = dir.filePath(QStringLiteral("valid.csv"));
    writeFile(valid, header, lines, fileBytes);
    lines.clear();
    const double validBaseline = wholeFilePeakMb(valid);
    const Figures applied = importFile(db, valid);
    std::printf(
        "BENCH import_memory_applied ratio=%.3f value=%.1f unit=MB_above_idle file_mb=200 ms=%.0f "
        "whole_file_mb=%.1f added=%d failed=%d\n",
        applied.peakMb / validBaseline, applied.peakMb, applied.ms, validBaseline, applied.counts.added,
        applied.counts.addFailed + applied.counts.updateFailed);
    return 0;
}
