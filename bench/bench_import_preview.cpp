// The preview of an import against the import itself, in the same run: 20,000
// lines (10,000 new applicants, 10,000 stored ones) into 100,000 records
// (1,000,000 with --million), from a CSV file and from a workbook of the same
// lines. The preview reads the file once and the records without writing; the
// import is timed without the journal an undo needs, the stricter baseline, and
// with it, as the menu command runs it.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "BenchRuns.h"
#include "BenchSupport.h"
#include "ImportLines.h"
#include "exchange/CsvImporter.h"
#include "exchange/ImportJournal.h"
#include "exchange/ImportRehearsal.h"
#include "exchange/XlsxExportStream.h"
#include "exchange/XlsxImporter.h"
#include "records/StoredRecord.h"
#include "store/DatabaseFile.h"
#include "store/DatabaseTuning.h"
#include "store/RecordStore.h"

namespace {

int recordCount = 100000;
constexpr int rounds = 3;
using BenchRuns::freshCopy;

// One run on a fresh copy of the records, opened as the program opens them.
template <typename Run>
double timedMs(const QString& path, CsvImporter::Counts* counts, const Run& run)
{
    RecordStore db;
    db.open(path, false);
    DatabaseTuning::apply(db);
    QElapsedTimer timer;
    timer.start();
    *counts = run(db);
    db.checkpoint();  // as the import command does when it ends; nothing to do after a preview
    return timer.nsecsElapsed() / 1e6;
}

struct Figures {
    double preview = 0;
    double import = 0;
    double journalled = 0;
    CsvImporter::Counts previewCounts;
    CsvImporter::Counts importCounts;
};

void keepBest(double* best, double round, int index)
{
    *best = index == 0 ? round : std::min(*best, round);
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--million")))
        recordCount = 1000000;
    const char* const tag = recordCount >= 1000000 ? "_1m" : "";

    QTemporaryDir dir;
    const QString templateDir = dir.filePath(QStringLiteral("template"));
    DatabaseFile::ensure(templateDir);
    const QString templatePath = DatabaseFile::databasePath(templateDir);
    {
        RecordStore db;
        db.open(templatePath, false);
        db.execute(BenchSupport::fillStatement(recordCount));
    }
    const QList<ImportLines::Line> lines = ImportLines::make(20000, recordCount, 10000);
    const QString csvPath = dir.filePath(QStringLiteral("import.csv"));
    {
        QFile csv(csvPath);
        csv.open(QIODevice::WriteOnly);
        csv.write(ImportLines::csvBytes(lines));
    }
    const QString workbookPath = dir.filePath(QStringLiteral("import.xlsx"));
    ImportLines::writeWorkbook(lines, workbookPath);
    const QString runDir = dir.filePath(QStringLiteral("run"));

    const auto importCsv = [&](ImportJournal* journal) {
        return [&, journal](RecordStore& db) {
            QFile file(csvPath);
            file.open(QIODevice::ReadOnly);
            CsvImporter importer(db);
            importer.setJournal(journal);
            importer.run(file, [](const CsvImporter::Counts&) {});
            return importer.counts();
        };
    };
    const auto importWorkbook = [&](ImportJournal* journal) {
        return [&, journal](RecordStore& db) {
            XlsxImporter importer(db);
            importer.setJournal(journal);
            importer.run(workbookPath, [](const CsvImporter::Counts&) {});
            return importer.counts();
        };
    };

    // Each side in turns, best of three, so a busy moment of the machine does
    // not land on one side only.
    Figures csv;
    Figures workbook;
    CsvImporter::Counts ignored;
    for (int round = 0; round < rounds; ++round) {
        keepBest(&csv.preview, timedMs(freshCopy(templatePath, runDir), &csv.previewCounts, [&](RecordStore& db) {
            QFile file(csvPath);
            file.open(QIODevice::ReadOnly);
            return ImportRehearsal::ofCsv(db, file, [](qint64, qint64) {}).counts;
        }), round);
        keepBest(&csv.import, timedMs(freshCopy(templatePath, runDir), &csv.importCounts, importCsv(nullptr)), round);
        ImportJournal csvJournal;
        keepBest(&csv.journalled, timedMs(freshCopy(templatePath, runDir), &ignored, importCsv(&csvJournal)), round);

        keepBest(&workbook.preview,
                 timedMs(freshCopy(templatePath, runDir), &workbook.previewCounts, [&](RecordStore& db) {
                     return ImportRehearsal::ofWorkbook(db, workbookPath, [](qint64, qint64) {}).counts;
                 }),
                 round);
        keepBest(&workbook.import,
                 timedMs(freshCopy(templatePath, runDir), &workbook.importCounts, importWorkbook(nullptr)), round);
        ImportJournal workbookJournal;
        keepBest(&workbook.journalled,
                 timedMs(freshCopy(templatePath, runDir), &ignored, importWorkbook(&workbookJournal)), round);
    }
    for (const auto& [name, f] : {std::pair{"import_preview", csv}, std::pair{"workbook_import_preview", workbook}}) {
        std::printf("BENCH %s%s ratio=%.2f lines=%d records=%d preview_ms=%.1f import_ms=%.1f "
                    "import_with_journal_ms=%.1f ratio_to_journalled=%.2f same_counts=%s added=%d updated=%d\n",
                    name, tag, f.preview / f.import, int(lines.size()), recordCount, f.preview, f.import,
                    f.journalled, f.preview / f.journalled, f.previewCounts == f.importCounts ? "yes" : "no",
                    f.previewCounts.added, f.previewCounts.updated);
    }
    // What the undo's journal costs the import: the applicant's records read
    // once per line (also its count), and an added record's id.
    for (const auto& [name, f] : {std::pair{"import_journal", csv}, std::pair{"workbook_import_journal", workbook}}) {
        std::printf("BENCH %s%s ratio=%.2f lines=%d records=%d import_with_journal_ms=%.1f import_ms=%.1f\n", name,
                    tag, f.journalled / f.import, int(lines.size()), recordCount, f.journalled, f.import);
    }
    return 0;
}
