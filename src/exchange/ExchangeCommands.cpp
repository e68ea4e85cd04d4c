#include "exchange/ExchangeCommands.h"

#include <QPointer>

#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QSaveFile>
#include <QTableView>

#include "browser/ListSelection.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "common/PrivateFiles.h"
#include "common/ProductTexts.h"
#include "exchange/CsvLineCount.h"
#include "exchange/ImportPreviewPrompt.h"
#include "exchange/ImportRehearsal.h"
#include "exchange/SelectionExport.h"
#include "store/RecordStore.h"
#include "store/AccessRecord.h"

namespace {

const QString noticeTitle = ProductTexts::noticeTitle();

// A CSV file read as it is previewed or applied, never whole. One that cannot
// be opened reads as empty and is refused like any file that is no export.
class CsvSource {
public:
    explicit CsvSource(const QString& path) : m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            m_unreadable.open(QIODevice::ReadOnly);
    }
    QIODevice& device() { return m_file.isOpen() ? static_cast<QIODevice&>(m_file) : m_unreadable; }

private:
    QFile m_file;
    QBuffer m_unreadable;
};

}  // namespace

ExchangeCommands::ExchangeCommands(RecordStore& db, Prompts& prompts, RecordBrowser& browser, const Controls& controls,
                                   const QString& programDir, QObject* parent)
    : QObject(parent), m_db(db), m_prompts(prompts), m_browser(browser), m_controls(controls), m_programDir(programDir)
{
    m_importPool.setMaxThreadCount(1);
    m_exportPool.setMaxThreadCount(1);
    m_browser.setListExport(this);
}

ExchangeCommands::~ExchangeCommands()
{
    // The worker writes through the database object the program closes after us;
    // it stops between two lines.
    m_stopping.store(true);
    m_importPool.clear();
    m_importPool.waitForDone();
    m_closing.store(true);
    m_exportPool.clear();
    m_exportPool.waitForDone();
}

QString ExchangeCommands::chooseFile(bool save, const QString& title, FileKind kind)
{
    const bool workbook = kind == FileKind::Workbook;
    QString& last = workbook ? m_lastWorkbookName : m_lastFileName;
    Prompts::FileRequest request;
    request.save = save;
    request.title = title;
    request.directory = m_programDir;
    request.fileName = last;
    request.filter = workbook ? QStringLiteral("Excel工作簿 (*.xlsx)") : QStringLiteral("*.csv (*.csv)");
    request.defaultSuffix = workbook ? QStringLiteral("xlsx") : QStringLiteral("csv");
    request.confirmOverwrite = true;
    request.mustExist = !save;
    const QString path = m_prompts.chooseFile(m_controls.dialogParent, request);
    if (!path.isEmpty())
        last = path;
    return path;
}

void ExchangeCommands::exportView()
{
    exportViewAs(FileKind::Csv);
}

void ExchangeCommands::exportWorkbook()
{
    const ListSelection::Spans rows = ListSelection::spans(m_controls.recordList->selectionModel());
    qsizetype selected = 0;
    for (const auto& [first, last] : rows)
        selected += last - first + 1;
    if (selected > 1)
        exportSelectionAs(FileKind::Workbook);
    else
        exportViewAs(FileKind::Workbook);
}

void ExchangeCommands::exportViewAs(FileKind kind)
{
    const QString path = chooseFile(true, QStringLiteral("选择导出的文件名"), kind);
    if (path.isEmpty())
        return;
    // The rows are gathered by the refresh's worker; the batches were emptied when
    // the last exporting refresh ended, and a running one may still be adding.
    m_viewExportPath = path;
    m_viewExportKind = kind;
    m_browser.state().exportRequest = true;
    m_browser.refreshInBackground();
}

void ExchangeCommands::begin()
{
    m_writingPath = m_viewExportPath;
    m_writingKind = m_viewExportKind;
    m_written = false;
    m_exportedRecords = 0;
    m_workbookResult = XlsxExportStream::Result::Written;
}

void ExchangeCommands::collect(const StoredRecord& record)
{
    // On the refresh's worker: the file is written as the rows come, so the
    // export ends soon after the walk.
    ++m_exportedRecords;
    if (m_writingKind == FileKind::Workbook) {
        if (!m_workbookStarted) {
            m_viewWorkbook.begin(m_writingPath);
            m_workbookStarted = true;
        }
        m_viewWorkbook.add(record);
        return;
    }
    if (!m_viewFile)
        openViewFile();
    m_viewExport.add(record);
}

void ExchangeCommands::openViewFile()
{
    m_viewFile = std::make_unique<QSaveFile>(m_writingPath);
    const bool opened = !m_writingPath.isEmpty() && PrivateFiles::openForWriting(*m_viewFile);
    m_viewExport.begin(opened ? m_viewFile.get() : nullptr);
}

void ExchangeCommands::conclude(bool completed)
{
    if (m_writingKind == FileKind::Workbook) {
        if (completed && !m_workbookStarted)
            m_viewWorkbook.begin(m_writingPath);  // a view without records: the title row alone
        if (completed)
            m_workbookResult = m_viewWorkbook.end();
        else
            m_viewWorkbook.abandon();
        m_written = completed && m_workbookResult == XlsxExportStream::Result::Written;
        m_workbookStarted = false;
        return;
    }
    if (completed) {
        if (!m_viewFile)
            openViewFile();  // a view without records: the header line alone
        m_written = m_viewExport.end() && m_viewFile->commit();
    } else {
        m_viewExport.end();
    }
    // Uncommitted, the file leaves the old one as it was.
    m_viewFile.reset();
}

void ExchangeCommands::finish(bool completed)
{
    // The request is spent either way: a refresh that could not read its rows
    // writes nothing, and neither does any later one. A newer export request
    // waiting for its own refresh keeps its path.
    if (!m_browser.state().exportRequest)
        m_viewExportPath.clear();
    const QString written = std::exchange(m_writingPath, QString());
    if (!completed || written.isEmpty())
        return;
    if (m_writingKind == FileKind::Workbook && m_workbookResult == XlsxExportStream::Result::TooLong)
        tellTooLong();
    else
        tellWritten(m_written);
    if (m_written)
        m_db.access().add(m_writingKind == FileKind::Workbook ? QStringLiteral("导出为Excel…")
                                                                : QStringLiteral("导出当前的信息"),
                          m_exportedRecords);
}

void ExchangeCommands::tellTooLong()
{
    m_prompts.error(m_controls.dialogParent, noticeTitle,
                    QStringLiteral("有记录的文字超过Excel单元格可容纳的%1个字符，无法导出为Excel！")
                        .arg(XlsxExportStream::maxCellChars));
}

void ExchangeCommands::tellWritten(bool written)
{
    if (written)
        m_prompts.notice(m_controls.dialogParent, QStringLiteral("恭喜："), QStringLiteral("导出文档成功！"));
    else
        m_prompts.error(m_controls.dialogParent, noticeTitle, ProductTexts::operationFailed());
}

void ExchangeCommands::exportSelection()
{
    exportSelectionAs(FileKind::Csv);
}

void ExchangeCommands::exportSelectionAs(FileKind kind)
{
    const ListSelection::Spans rows = ListSelection::spans(m_controls.recordList->selectionModel());
    if (rows.empty()) {
        m_prompts.notice(m_controls.dialogParent, noticeTitle, QStringLiteral("至少选择一个信息才能导出！"));
        return;
    }

    // The ids are taken before the dialog: a refresh that lands meanwhile would
    // put other records under the selected row numbers. The list's ids are
    // shared, not copied; the worker picks the selected ones.
    const QList<qint64> listed = m_controls.model->ids();
    const QString path = chooseFile(true, QStringLiteral("选择导出的文件名"), kind);
    if (path.isEmpty())
        return;

    // On a worker, one export after another: a large selection takes seconds to
    // read and write, and the window goes on meanwhile. The file is complete
    // before it replaces an old one, so nothing half-written is ever seen.
    const auto write = kind == FileKind::Workbook ? &SelectionExport::writeWorkbook : &SelectionExport::write;
    const bool masked = m_browser.exportMasked();
    const QString command = kind == FileKind::Workbook ? QStringLiteral("导出为Excel…") : QStringLiteral("导出选中的信息");
    m_exportPool.start([this, rows, listed, path, write, masked, command] {
        const QList<qint64> ids = ListSelection::idsOf(rows, listed);
        const SelectionExport::Result result = write(m_db, ids, path, &m_closing, masked);
        if (result == SelectionExport::Result::Written)
            m_db.access().add(command, ids.size());
        QMetaObject::invokeMethod(
            this, [this, result] { selectionExported(result); }, Qt::QueuedConnection);
    });
}

void ExchangeCommands::selectionExported(SelectionExport::Result result)
{
    switch (result) {
        case SelectionExport::Result::Written:
            tellWritten(true);
            break;
        case SelectionExport::Result::ReadFailed:
            m_prompts.error(m_controls.dialogParent, QStringLiteral("提示"), QStringLiteral("记录集没打开！"));
            break;
        case SelectionExport::Result::WriteFailed:
            tellWritten(false);
            break;
        case SelectionExport::Result::TooLong:
            tellTooLong();
            break;
        case SelectionExport::Result::Stopped:
            break;
    }
    Q_EMIT selectionExportFinished();
}

void ExchangeCommands::importFile()
{
    const QString path = chooseFile(false, QStringLiteral("打开从本软件导出的数据表"));
    if (!path.isEmpty())
        lookBeforeImport(path, FileKind::Csv);
}

void ExchangeCommands::importWorkbook()
{
    const QString path = chooseFile(false, QStringLiteral("打开Excel工作簿"), FileKind::Workbook);
    if (!path.isEmpty())
        lookBeforeImport(path, FileKind::Workbook);
}

void ExchangeCommands::lookBeforeImport(const QString& path, FileKind kind)
{
    if (!m_previewPrompt) {
        askBeforeImport(path, kind);
        return;
    }
    // On the import worker, so it follows an import still under way and sees
    // what that wrote; counted as one, so a cancel reaches it and no undo runs
    // meanwhile. It reads through the connection the import would write through.
    ++m_imports;
    Q_EMIT undoAvailable(false);
    m_importPool.start([this, path, kind] {
        RecordStore own;
        RecordStore& db = own.openServerLike(m_db) ? own : m_db;
        const auto progress = [this](qint64 done, qint64 total) { publishPreviewProgress(done, total); };
        publishPreviewProgress(0, 0);
        ImportPreview preview;
        if (kind == FileKind::Workbook) {
            preview = ImportRehearsal::ofWorkbook(db, path, progress, &m_stopping);
        } else {
            CsvSource source(path);
            preview = ImportRehearsal::ofCsv(db, source.device(), progress, &m_stopping);
        }
        own.close();
        QMetaObject::invokeMethod(
            this, [this, path, kind, preview] { previewed(path, kind, preview); }, Qt::QueuedConnection);
    });
}

void ExchangeCommands::previewed(const QString& path, FileKind kind, const ImportPreview& preview)
{
    if (--m_imports == 0)
        m_stopping.store(false);
    bool go = false;
    switch (preview.end) {
        case ImportPreview::End::Read:
            go = m_previewPrompt->confirmImport(m_controls.dialogParent, preview);
            break;
        case ImportPreview::End::Refused:
            // The import's own message for a file it refuses; nothing was written.
            m_prompts.notice(m_controls.dialogParent, noticeTitle, preview.refusal);
            break;
        case ImportPreview::End::BrokeOff:
            m_prompts.error(m_controls.dialogParent, noticeTitle, ProductTexts::operationFailed());
            break;
        case ImportPreview::End::Stopped:
            break;
    }
    if (go) {
        askBeforeImport(path, kind);
        return;
    }
    // Nothing was written and the list stays as it is.
    Q_EMIT undoAvailable(m_lastJournal && m_imports == 0);
    Q_EMIT importFinished();
}

void ExchangeCommands::askBeforeImport(const QString& path, FileKind kind)
{
    // Counted from here, so the program knows an import is under way while the
    // automatic backup before it is taken.
    ++m_imports;
    const auto start = [path, kind](ExchangeCommands* self) {
        if (kind == FileKind::Workbook)
            self->startWorkbookImport(path);
        else
            self->startImport(path);
    };
    if (m_beforeImport) {
        QPointer<ExchangeCommands> self(this);
        m_beforeImport([self, start](bool go) {
            if (!self)
                return;
            if (go)
                start(self);
            else
                --self->m_imports;
        });
        return;
    }
    start(this);
}

void ExchangeCommands::runImport(const ImportBody& body)
{
    m_importPool.start([this, body] {
        // On the team's server the import writes over a connection of its own: it
        // commits its lines in groups, each holding its connection meanwhile, and
        // the window's reads must not wait for them.
        // The store counts that connection's writes as the program's own.
        RecordStore own;
        RecordStore& db = own.openServerLike(m_db) ? own : m_db;
        bool countedAny = false;
        const std::function<void()> ended = body(
            db,
            [this, &countedAny](const CsvImporter::Counts& counts) {
                countedAny = true;
                // Every line applied counts once, as added, updated or failed.
                publishCounts(counts,
                              qint64(counts.added) + counts.addFailed + counts.updated + counts.updateFailed);
            },
            &countedAny);
        // Closed before the end is told: from then on the server process that
        // served it may serve anyone.
        own.close();
        // The imported records go from the log into the file itself before the
        // end is shown, so a copy of the file taken then holds them all.
        m_db.checkpoint(2000);
        QMetaObject::invokeMethod(this, ended, Qt::QueuedConnection);
    });
}

std::shared_ptr<ImportJournal> ExchangeCommands::newJournal()
{
    // The import about to start becomes the last one, whatever it writes.
    ++m_journalsMade;
    m_lastJournal.reset();
    Q_EMIT undoAvailable(false);
    return std::make_shared<ImportJournal>();
}

void ExchangeCommands::startImport(const QString& path)
{
    const std::shared_ptr<ImportJournal> journal = newJournal();
    runImport([this, path, journal](RecordStore& db, const auto& afterLine,
                                    bool* countedAny) -> std::function<void()> {
        // The total for the progress: a cheap count before the real read. Line 1
        // is the header, which the import skips.
        {
            QMutexLocker lock(&m_countsLock);
            m_linesTotal = qMax<qint64>(CsvLineCount::fileLines(path) - 1, 0);
        }
        publishCounts(CsvImporter::Counts(), 0);

        CsvSource source(path);
        CsvImporter importer(db);
        importer.setJournal(journal.get());
        const CsvImporter::Result result = importer.run(source.device(), afterLine, &m_stopping);
        const CsvImporter::Counts counts = importer.counts();
        const bool counted = *countedAny;
        return [this, result, counted, counts, journal] {
            m_runningJournal = journal;
            importEnded(result, counted, counts);
        };
    });
}

void ExchangeCommands::startWorkbookImport(const QString& path)
{
    const std::shared_ptr<ImportJournal> journal = newJournal();
    runImport([this, path, journal](RecordStore& db, const auto& afterLine,
                                    bool* countedAny) -> std::function<void()> {
        {
            QMutexLocker lock(&m_countsLock);
            m_linesTotal = 0;  // known once the workbook has been checked
        }
        publishCounts(CsvImporter::Counts(), 0);
        XlsxImporter importer(db);
        importer.setJournal(journal.get());
        const XlsxImporter::Result result = importer.run(
            path,
            [this, &importer, &afterLine](const CsvImporter::Counts& counts) {
                {
                    QMutexLocker lock(&m_countsLock);
                    m_linesTotal = importer.rowsTotal();
                }
                afterLine(counts);
            },
            &m_stopping);
        const CsvImporter::Counts counts = importer.counts();
        const bool counted = *countedAny;
        return [this, result, counted, counts, journal] {
            m_runningJournal = journal;
            workbookImportEnded(result, counted, counts);
        };
    });
}

void ExchangeCommands::cancelImports()
{
    if (m_imports > 0)
        m_stopping.store(true);
}

void ExchangeCommands::publishCounts(const CsvImporter::Counts& counts, qint64 linesDone)
{
    {
        QMutexLocker lock(&m_countsLock);
        m_latestCounts = counts;
        m_latestLinesDone = linesDone;
        m_latestIsPreview = false;
    }
    if (!m_updatePosted.exchange(true))
        QMetaObject::invokeMethod(this, &ExchangeCommands::showLatestCounts, Qt::QueuedConnection);
}

void ExchangeCommands::publishPreviewProgress(qint64 linesDone, qint64 linesTotal)
{
    {
        QMutexLocker lock(&m_countsLock);
        m_latestLinesDone = linesDone;
        m_linesTotal = linesTotal;
        m_latestIsPreview = true;
    }
    if (!m_updatePosted.exchange(true))
        QMetaObject::invokeMethod(this, &ExchangeCommands::showLatestCounts, Qt::QueuedConnection);
}

void ExchangeCommands::showLatestCounts()
{
    m_updatePosted.store(false);
    CsvImporter::Counts counts;
    qint64 linesDone = 0;
    qint64 linesTotal = 0;
    bool preview = false;
    {
        QMutexLocker lock(&m_countsLock);
        counts = m_latestCounts;
        linesDone = m_latestLinesDone;
        linesTotal = m_linesTotal;
        preview = m_latestIsPreview;
    }
    if (preview) {
        Q_EMIT previewProgress(linesDone, linesTotal);
        return;
    }
    // Before the first line there are no counts to show yet, only the total.
    if (linesDone > 0)
        m_controls.leftStatus->setText(counts.statusText());
    Q_EMIT importProgress(linesDone, qMax(linesTotal, linesDone));
}

void ExchangeCommands::importEnded(CsvImporter::Result result, bool countedAny, const CsvImporter::Counts& counts)
{
    importDone();
    if (result == CsvImporter::Result::NotExported)
        m_prompts.notice(m_controls.dialogParent, noticeTitle, CsvImporter::notExportedText());
    else
        importApplied(result == CsvImporter::Result::ReadFailed || result == CsvImporter::Result::ConnectionLost,
                      countedAny, counts);
    Q_EMIT importFinished();
}

void ExchangeCommands::workbookImportEnded(XlsxImporter::Result result, bool countedAny,
                                           const CsvImporter::Counts& counts)
{
    importDone();
    // A refused workbook wrote nothing: its reason alone is shown.
    const QString refusal = XlsxImporter::refusalText(result);
    if (!refusal.isEmpty())
        m_prompts.notice(m_controls.dialogParent, noticeTitle, refusal);
    else
        importApplied(result == XlsxImporter::Result::ConnectionLost, countedAny, counts);
    Q_EMIT importFinished();
}

void ExchangeCommands::importApplied(bool brokeOff, bool countedAny, const CsvImporter::Counts& counts)
{
    // Updates still queued came before this call; the final counts go last.
    if (countedAny)
        m_controls.leftStatus->setText(counts.statusText());
    // A file that broke off while being read, or a server that went away, is
    // not passed off as done; the lines applied before stay applied and are
    // shown.
    if (brokeOff)
        m_prompts.error(m_controls.dialogParent, noticeTitle, QStringLiteral("操作失败！"));
    m_browser.refreshInBackground();
}

void ExchangeCommands::importDone()
{
    // A cancel reaches the imports under way, not the next one the user starts.
    if (--m_imports == 0)
        m_stopping.store(false);
    // What a stopped or broken-off import wrote can be taken back as well.
    if (m_runningJournal && !m_runningJournal->isEmpty())
        m_lastJournal = std::move(m_runningJournal);
    m_runningJournal.reset();
    Q_EMIT undoAvailable(m_lastJournal && m_imports == 0);
}

void ExchangeCommands::undoLastImport()
{
    if (!m_lastJournal || m_imports > 0)
        return;
    const QString question = QStringLiteral("将撤销上次导入：删除其添加的%1个信息，恢复其更新的%2个信息。"
                                            "导入后被他人修改过的信息不会改动。确定撤销吗？")
                                 .arg(m_lastJournal->addedCount())
                                 .arg(m_lastJournal->changedCount());
    if (!m_prompts.question(m_controls.dialogParent, noticeTitle, question))
        return;
    std::shared_ptr<ImportJournal> journal = std::exchange(m_lastJournal, {});
    Q_EMIT undoAvailable(false);
    // One at a time with the imports, on a connection of its own in team mode.
    ++m_imports;
    const int journalsBefore = m_journalsMade;
    m_importPool.start([this, journal, journalsBefore] {
        RecordStore own;
        RecordStore& db = own.openServerLike(m_db) ? own : m_db;
        const ImportJournal::Undone result = journal->undo(db);
        own.close();
        m_db.checkpoint(2000);
        QMetaObject::invokeMethod(
            this,
            [this, result, journal, journalsBefore] {
                // A failed undo took nothing back: it can be tried again, unless
                // another import has started since and is now the last one.
                if (result.failed && m_journalsMade == journalsBefore)
                    m_lastJournal = journal;
                undone(result);
            },
            Qt::QueuedConnection);
    });
}

QString ExchangeCommands::undoFailedText()
{
    return QStringLiteral("操作失败！撤销未完成，没有任何信息被改动，可再次撤销上次导入。");
}

void ExchangeCommands::undone(const ImportJournal::Undone& result)
{
    --m_imports;
    if (result.failed) {
        m_prompts.error(m_controls.dialogParent, noticeTitle, undoFailedText());
        Q_EMIT undoAvailable(m_lastJournal && m_imports == 0);
        Q_EMIT undoFinished();
        return;
    }
    QString text = QStringLiteral("已撤销上次导入：删除%1个，恢复%2个。").arg(result.deleted).arg(result.restored);
    if (!result.keptApplicants.isEmpty()) {
        // A long list is cut: the box must fit on the screen.
        constexpr int shown = 20;
        text += QStringLiteral("\n以下%1个信息在导入后已被修改，未撤销：\n").arg(result.keptApplicants.size());
        text += result.keptApplicants.mid(0, shown).join(QStringLiteral("、"));
        if (result.keptApplicants.size() > shown)
            text += QStringLiteral("等");
    }
    m_prompts.notice(m_controls.dialogParent, noticeTitle, text);
    m_browser.refreshInBackground();
    Q_EMIT undoAvailable(m_lastJournal && m_imports == 0);
    Q_EMIT undoFinished();
}
