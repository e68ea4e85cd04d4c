// Excel workbooks against the CSV files of the same records, in the same run:
// the export of the current view with 100,000 records through the real menu
// commands (each a worker refresh that writes the file), and the import of
// 20,000 rows (10,000 new applicants, 10,000 stored ones) into 100,000 records.
// Best of three for each side, taken in turns.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "BenchRuns.h"
#include "BenchSupport.h"
#include "ImportLines.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "exchange/CsvImporter.h"
#include "exchange/XlsxExportStream.h"
#include "exchange/XlsxImporter.h"
#include "store/DatabaseFile.h"
#include "store/DatabaseTuning.h"
#include "store/RecordStore.h"

namespace {

using BenchRuns::freshCopy;
using BenchRuns::untilRefreshed;

constexpr int recordCount = 100000;
constexpr int rounds = 3;

// A file name with the suffix the dialog asks for.
class SuffixPrompts final : public Prompts {
public:
    explicit SuffixPrompts(QString stem) : m_stem(std::move(stem)) {}
    void notice(QWidget*, const QString&, const QString&) override {}
    void error(QWidget*, const QString&, const QString& text) override
    {
        std::printf("error shown: %s\n", qPrintable(text));
    }
    bool question(QWidget*, const QString&, const QString&) override { return true; }
    QString chooseFile(QWidget*, const FileRequest& request) override
    {
        return m_stem + QLatin1Char('.') + request.defaultSuffix;
    }
    bool choosePrinter(QWidget*, QPrinter&) override { return false; }

private:
    QString m_stem;
};

void benchExport(const QString& folder)
{
    DatabaseFile::ensure(folder);
    {
        RecordStore filler;
        filler.open(DatabaseFile::databasePath(folder), false);
        filler.execute(BenchSupport::fillStatement(recordCount, 2024, QStringLiteral("char(13, 10) || '第二行'")));
    }
    const QString stem = QDir(folder).filePath(QStringLiteral("导出"));
    RecordStore db;
    SuffixPrompts prompts(stem);
    MainWindow window;
    const StoreOpening::Opened opened = Workbench::openStore(db, prompts, folder);
    if (!opened.ok)
        return;
    Workbench workbench(db, opened, window, prompts, folder);
    workbench.start();
    window.show();
    QSignalSpy startup(&workbench.browser(), &RecordBrowser::refreshFinished);
    startup.wait(60000);

    double csv = 0;
    double xlsx = 0;
    for (int round = 0; round < rounds; ++round) {
        const double csvRound =
            untilRefreshed(&workbench.browser(), [&window, &workbench] { window.exportViewAction()->trigger(); });
        const double xlsxRound =
            untilRefreshed(&workbench.browser(), [&window, &workbench] { window.exportWorkbookAction()->trigger(); });
        csv = round == 0 ? csvRound : std::min(csv, csvRound);
        xlsx = round == 0 ? xlsxRound : std::min(xlsx, xlsxRound);
    }
    std::printf("BENCH workbook_export ratio=%.2f records=%d xlsx_ms=%.1f csv_ms=%.1f xlsx_bytes=%lld csv_bytes=%lld\n",
                xlsx / csv, recordCount, xlsx, csv, QFileInfo(stem + ".xlsx").size(),
                QFileInfo(stem + ".csv").size());
}

// The lines as a workbook, written by our export.
void writeWorkbook(const QList<ImportLines::Line>& lines, const QString& path)
{
    XlsxExportStream stream;
    stream.begin(path);
    for (const ImportLines::Line& l : lines) {
        std::array<QByteArray, StoredRecord::FieldCount> utf8 = {l.zt.toUtf8(),   l.yys.toUtf8(), l.yps.toUtf8(),
                                                                 l.tel.toUtf8(),  l.msr.toUtf8(), l.yndg.toUtf8(),
                                                                 l.bs.toUtf8(),   l.yngs.toUtf8()};
        const QByteArray date = l.date.toUtf8();
        StoredRecord record;
        record.addtime = date;
        for (int field = 0; field < StoredRecord::FieldCount; ++field)
            record.fields[size_t(field)] = utf8[size_t(field)];
        stream.add(record);
    }
    stream.end();
}

template <typename Run>
double importMs(const QString& path, CsvImporter::Counts* counts, const Run& run)
{
    RecordStore db;
    db.open(path, false);
    DatabaseTuning::apply(db);
    QElapsedTimer timer;
    timer.start();
    *counts = run(db);
    db.checkpoint();  // as the import command does when it ends
    return timer.nsecsElapsed() / 1e6;
}

void benchImport(const QString& folder)
{
    const QString templateDir = QDir(folder).filePath(QStringLiteral("template"));
    DatabaseFile::ensure(templateDir);
    const QString templatePath = DatabaseFile::databasePath(templateDir);
    {
        RecordStore db;
        db.open(templatePath, false);
        db.execute(BenchSupport::fillStatement(recordCount));
    }
    const QList<ImportLines::Line> lines = ImportLines::make(20000, recordCount, 10000);
    const QByteArray csvBytes = ImportLines::csvBytes(lines);
    const QString workbookPath = QDir(folder).filePath(QStringLiteral("import.xlsx"));
    writeWorkbook(lines, workbookPath);
    const QString runDir = QDir(folder).filePath(QStringLiteral("run"));

    double csv = 0;
    double xlsx = 0;
    CsvImporter::Counts csvCounts;
    CsvImporter::Counts xlsxCounts;
    for (int round = 0; round < rounds; ++round) {
        const double csvRound = importMs(freshCopy(templatePath, runDir), &csvCounts, [&](RecordStore& db) {
            CsvImporter importer(db);
            importer.run(csvBytes, [](const CsvImporter::Counts&) {});
            return importer.counts();
        });
        const double xlsxRound = importMs(freshCopy(templatePath, runDir), &xlsxCounts, [&](RecordStore& db) {
            XlsxImporter importer(db);
            importer.run(workbookPath, [](const CsvImporter::Counts&) {});
            return importer.counts();
        });
        csv = round == 0 ? csvRound : std::min(csv, csvRound);
        xlsx = round == 0 ? xlsxRound : std::min(xlsx, xlsxRound);
    }
    std::printf("BENCH workbook_import ratio=%.2f rows=%d records=%d xlsx_ms=%.1f csv_ms=%.1f same_counts=%s "
                "added=%d updated=%d\n",
                xlsx / csv, int(lines.size()), recordCount, xlsx, csv, csvCounts == xlsxCounts ? "yes" : "no",
                xlsxCounts.added, xlsxCounts.updated);
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    benchExport(dir.filePath(QStringLiteral("export")));
    benchImport(dir.filePath(QStringLiteral("import")));
    return 0;
}
