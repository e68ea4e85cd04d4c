// Excel workbooks against the CSV files of the same records, in the same run:
// the export of the current view with 100,000 records through the real menu
// commands (each a worker refresh that writes the file), and the import of
// 20,000 rows (10,000 new applicants, 10,000 stored ones) into 100,000 records.
// Best of three for each side, taken in turns.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "BenchRuns.h"
#include "BenchSupport.h"
#include "ImportLines.h"
#include "app/MainWindow.h"
#include "browser/RecordBrowser.h"
#include "exchange/CsvImporter.h"
#include "exchange/ExchangeCommands.h"
#include "exchange/ImportJournal.h"
#include "exchange/XlsxExportStream.h"
#include "exchange/XlsxImporter.h"
#include "store/DatabaseFile.h"
#include "store/DatabaseTuning.h"
#include "store/RecordStore.h"

namespace {

using BenchRuns::freshCopy;
using BenchRuns::untilRefreshed;

constexpr int recordCount = 100000;
constexpr int rounds = 5;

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
    MainWindow window(db, prompts, folder);
    window.show();
    window.initialize();
    QSignalSpy startup(window.browser(), &RecordBrowser::refreshFinished);
    startup.wait(60000);

    double csv = 0;
    double xlsx = 0;
    for (int round = 0; round < rounds; ++round) {
        const double csvRound =
            untilRefreshed(window.browser(), [&window] { window.exportViewAction()->trigger(); });
        const double xlsxRound =
            untilRefreshed(window.browser(), [&window] { window.exportWorkbookAction()->trigger(); });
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

// The import through the real menu command on a fresh copy of the records, from
// the trigger until the command has ended (its counts shown, its journal kept
// for "撤销上次导入"). The automatic backup before an import was taken by an
// earlier round in the same folder, so it is not due: what is timed is the
// import alone, on both sides.
double commandMs(const QString& templatePath, const QString& dir, const QString& stem, bool workbook,
                 CsvImporter::Counts* counts, int* journalled)
{
    BenchRuns::freshCopy(templatePath, dir);
    RecordStore db;
    SuffixPrompts prompts(stem);
    MainWindow window(db, prompts, dir);
    window.show();
    window.initialize();
    QSignalSpy startup(window.browser(), &RecordBrowser::refreshFinished);
    startup.wait(60000);
    // A moment for what the window starts on its own (the telephone index's build),
    // as a user who opens the program and then imports gives it.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    auto* commands = window.findChild<ExchangeCommands*>();
    QSignalSpy imported(commands, &ExchangeCommands::importFinished);
    QSignalSpy undoable(commands, &ExchangeCommands::undoAvailable);
    QElapsedTimer timer;
    timer.start();
    (workbook ? window.importWorkbookAction() : window.importAction())->trigger();
    while (imported.isEmpty() && timer.elapsed() < 600000)
        imported.wait(1000);
    const double ms = timer.nsecsElapsed() / 1e6;
    // The status line holds the final counts, as the user reads them.
    const QString status = window.leftStatus()->text();
    static const QRegularExpression numbers(QStringLiteral("(\\d+)"));
    QList<int> found;
    for (auto match = numbers.globalMatch(status); match.hasNext();)
        found << match.next().captured(1).toInt();
    if (found.size() == 4)
        *counts = {found[0], found[1], found[2], found[3]};
    *journalled = !undoable.isEmpty() && undoable.last().value(0).toBool() ? 1 : 0;
    QSignalSpy refreshed(window.browser(), &RecordBrowser::refreshFinished);
    refreshed.wait(60000);  // the closing refresh, before the window goes
    return ms;
}

// The importers alone, each with its journal as the command gives it one.
template <typename Run>
double importerMs(const QString& path, CsvImporter::Counts* counts, const Run& run)
{
    RecordStore db;
    db.open(path, false);
    DatabaseTuning::apply(db);
    ImportJournal journal;
    QElapsedTimer timer;
    timer.start();
    *counts = run(db, journal);
    db.checkpoint();  // as the import command does when it ends
    return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
    const QString stem = QDir(folder).filePath(QStringLiteral("import"));
    const QByteArray csvBytes = ImportLines::csvBytes(lines);
    {
        QFile csv(stem + QStringLiteral(".csv"));
        csv.open(QIODevice::WriteOnly);
        csv.write(csvBytes);
    }
    const QString workbookPath = stem + QStringLiteral(".xlsx");
    writeWorkbook(lines, workbookPath);
    const QString runDir = QDir(folder).filePath(QStringLiteral("run"));

    // A first round of each, not timed, takes the automatic backup and warms the caches.
    CsvImporter::Counts csvCounts;
    CsvImporter::Counts xlsxCounts;
    int csvJournal = 0;
    int xlsxJournal = 0;
    commandMs(templatePath, runDir, stem, false, &csvCounts, &csvJournal);
    commandMs(templatePath, runDir, stem, true, &xlsxCounts, &xlsxJournal);
    std::vector<double> csv;
    std::vector<double> xlsx;
    for (int round = 0; round < rounds; ++round) {
        csv.push_back(commandMs(templatePath, runDir, stem, false, &csvCounts, &csvJournal));
        xlsx.push_back(commandMs(templatePath, runDir, stem, true, &xlsxCounts, &xlsxJournal));
    }
    std::printf("BENCH workbook_import ratio=%.2f rows=%d records=%d xlsx_ms=%.1f csv_ms=%.1f same_counts=%s "
                "added=%d updated=%d undo_offered=%s (menu commands with the journal, median of %d)\n",
                median(xlsx) / median(csv), int(lines.size()), recordCount, median(xlsx), median(csv),
                csvCounts == xlsxCounts ? "yes" : "no", xlsxCounts.added, xlsxCounts.updated,
                csvJournal && xlsxJournal ? "yes" : "no", rounds);

    csv.clear();
    xlsx.clear();
    for (int round = 0; round < rounds; ++round) {
        csv.push_back(importerMs(freshCopy(templatePath, runDir), &csvCounts, [&](RecordStore& db, ImportJournal& j) {
            CsvImporter importer(db);
            importer.setJournal(&j);
            importer.run(csvBytes, [](const CsvImporter::Counts&) {});
            return importer.counts();
        }));
        xlsx.push_back(importerMs(freshCopy(templatePath, runDir), &xlsxCounts, [&](RecordStore& db, ImportJournal& j) {
            XlsxImporter importer(db);
            importer.setJournal(&j);
            importer.run(workbookPath, [](const CsvImporter::Counts&) {});
            return importer.counts();
        }));
    }
    std::printf("BENCH workbook_importer ratio=%.2f rows=%d records=%d xlsx_ms=%.1f csv_ms=%.1f same_counts=%s "
                "(importers alone with their journals, median of %d)\n",
                median(xlsx) / median(csv), int(lines.size()), recordCount, median(xlsx), median(csv),
                csvCounts == xlsxCounts ? "yes" : "no", rounds);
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
