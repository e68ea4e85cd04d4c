// Excel workbooks against the CSV files of the same records, in the same run:
// the export of the current view with 100,000 records through the real menu
// commands (each a worker refresh that writes the file), and the import of
// 20,000 rows (10,000 new applicants, 10,000 stored ones) into 100,000 records,
// through the menu commands (with the undo journal) and through the importers
// alone. The median of five rounds for each side, taken in turns. The export's
// floor: libxlsxwriter alone writing the same cells from memory.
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
#include <xlsxwriter.h>

#include "BenchRuns.h"
#include "BenchSupport.h"
#include "ImportLines.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "common/RecordText.h"
#include "exchange/CsvImporter.h"
#include "exchange/ImportCommands.h"
#include "exchange/ImportJournal.h"
#include "exchange/WorkbookReader.h"
#include "exchange/XlsxExportStream.h"
#include "exchange/XlsxImporter.h"
#include "records/RecordColumns.h"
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

// The cells of the view as the workbook holds them, read into memory before the
// writer is timed: the floor measurement writes them with libxlsxwriter alone.
struct FloorCells {
    std::vector<QByteArray> texts;  // eleven a record, empty for no cell
    std::vector<QDate> dates;       // one a record
};

FloorCells viewCells(RecordStore& db)
{
    FloorCells cells;
    StoreRows rows = db.query(QStringLiteral("select * from main_qvzt_com order by id desc"));
    rows.start();
    const int addtime = rows.columnIndex(u"addtime");
    const std::array<int, 8> fields = {rows.columnIndex(u"zt"),  rows.columnIndex(u"yys"),  rows.columnIndex(u"yps"),
                                       rows.columnIndex(u"tel"), rows.columnIndex(u"msr"),  rows.columnIndex(u"yndg"),
                                       rows.columnIndex(u"bs"),  rows.columnIndex(u"yngs")};
    while (rows.moveNext()) {
        const QDate date = RecordText::readDayUtf8(rows.utf8At(addtime));
        cells.dates.push_back(date);
        cells.texts.push_back(RecordColumns::dateCellText(date, RecordColumns::Month).toUtf8());
        cells.texts.push_back({});
        cells.texts.push_back(RecordColumns::dateCellText(date, RecordColumns::Weekday).toUtf8());
        for (const int field : fields)
            cells.texts.push_back(rows.utf8At(field).toByteArray().replace("\r\n", "\n"));
    }
    return cells;
}

// libxlsxwriter alone (constant memory, as the export uses it) writing the
// export's cells from memory: what no work of ours before the library can go
// below. The cells' part and the closing part (the temporary file of the sheet
// read back and deflated into the archive) are timed apart.
double writerAloneMs(const FloorCells& cells, const QString& path, double* cellsMs)
{
    QElapsedTimer timer;
    timer.start();
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format* dateFormat = workbook_add_format(workbook);
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    worksheet_freeze_panes(sheet, 1, 0);
    for (int column = 0; column < 11; ++column) {
        worksheet_set_column(sheet, lxw_col_t(column), lxw_col_t(column), 12, nullptr);
        worksheet_write_string(sheet, 0, lxw_col_t(column), RecordColumns::title(column + 1).toUtf8().constData(),
                               nullptr);
    }
    for (size_t record = 0; record < cells.dates.size(); ++record) {
        const lxw_row_t row = lxw_row_t(record + 1);
        for (int column = 0; column < 11; ++column) {
            const QByteArray& text = cells.texts[record * 11 + size_t(column)];
            if (column == 1) {
                const QDate& day = cells.dates[record];
                lxw_datetime date = {day.year(), day.month(), day.day(), 0, 0, 0};
                worksheet_write_datetime(sheet, row, 1, &date, dateFormat);
            } else if (!text.isEmpty()) {
                worksheet_write_string(sheet, row, lxw_col_t(column), text.constData(), nullptr);
            }
        }
    }
    *cellsMs = timer.nsecsElapsed() / 1e6;
    workbook_close(workbook);
    return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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

    FloorCells cells;
    {
        RecordStore reader;
        reader.open(DatabaseFile::databasePath(folder), false);
        cells = viewCells(reader);
    }
    std::vector<double> csv;
    std::vector<double> xlsx;
    std::vector<double> floor;
    std::vector<double> floorCells;
    for (int round = 0; round < rounds; ++round) {
        csv.push_back(untilRefreshed(&workbench.browser(), [&window] { window.exportViewAction()->trigger(); }));
        xlsx.push_back(untilRefreshed(&workbench.browser(), [&window] { window.exportWorkbookAction()->trigger(); }));
        double cellsMs = 0;
        floor.push_back(writerAloneMs(cells, QDir(folder).filePath(QStringLiteral("floor.xlsx")), &cellsMs));
        floorCells.push_back(cellsMs);
    }
    std::printf("BENCH workbook_export ratio=%.2f records=%d xlsx_ms=%.1f csv_ms=%.1f xlsx_bytes=%lld csv_bytes=%lld "
                "(menu commands, median of %d)\n",
                median(xlsx) / median(csv), recordCount, median(xlsx), median(csv), QFileInfo(stem + ".xlsx").size(),
                QFileInfo(stem + ".csv").size(), rounds);
    std::printf("BENCH workbook_export_floor ratio=%.2f records=%d writer_alone_ms=%.1f cells_ms=%.1f close_ms=%.1f "
                "csv_ms=%.1f export_over_floor=%.2f (libxlsxwriter alone, same cells from memory, against the CSV "
                "export)\n",
                median(floor) / median(csv), recordCount, median(floor), median(floorCells),
                median(floor) - median(floorCells), median(csv), median(xlsx) / median(floor));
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
    MainWindow window;
    const StoreOpening::Opened opened = Workbench::openStore(db, prompts, dir);
    if (!opened.ok)
        return 0;
    Workbench workbench(db, opened, window, prompts, dir);
    workbench.start();
    window.show();
    QSignalSpy startup(&workbench.browser(), &RecordBrowser::refreshFinished);
    startup.wait(60000);
    // A moment for what the window starts on its own (the telephone index's build),
    // as a user who opens the program and then imports gives it.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    auto* commands = &workbench.importCommands();
    QSignalSpy imported(commands, &ImportCommands::importFinished);
    QSignalSpy undoable(commands, &ImportCommands::undoAvailable);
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
    QSignalSpy refreshed(&workbench.browser(), &RecordBrowser::refreshFinished);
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
    ImportLines::writeWorkbook(lines, workbookPath);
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

    // The workbook's floor: the CSV importer's time plus one read of the sheet
    // (libzip and QXmlStreamReader, the cells decoded), which the check before
    // any write needs whatever the rest costs.
    std::vector<double> read;
    for (int round = 0; round < rounds; ++round) {
        WorkbookReader reader(workbookPath);
        reader.open();
        qint64 rowsRead = 0;
        QElapsedTimer timer;
        timer.start();
        reader.readRows([&rowsRead](int, const WorkbookReader::Row&) { return ++rowsRead > 0; });
        read.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("BENCH workbook_import_floor ratio=%.2f rows=%d sheet_read_ms=%.1f csv_ms=%.1f importer_over_floor=%.2f "
                "(the CSV importer and one read of the sheet)\n",
                (median(csv) + median(read)) / median(csv), int(lines.size()), median(read), median(csv),
                median(xlsx) / (median(csv) + median(read)));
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
