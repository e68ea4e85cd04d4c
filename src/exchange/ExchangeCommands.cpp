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
#include "common/ProductTexts.h"
#include "exchange/CsvLineCount.h"
#include "exchange/SelectionExport.h"
#include "store/RecordStore.h"

namespace {

const QString noticeTitle = ProductTexts::noticeTitle();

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

QString ExchangeCommands::chooseFile(bool save, const QString& title)
{
    Prompts::FileRequest request;
    request.save = save;
    request.title = title;
    request.directory = m_programDir;
    request.fileName = m_lastFileName;
    request.filter = QStringLiteral("*.csv (*.csv)");
    request.defaultSuffix = QStringLiteral("csv");
    request.confirmOverwrite = true;
    request.mustExist = !save;
    const QString path = m_prompts.chooseFile(m_controls.dialogParent, request);
    if (!path.isEmpty())
        m_lastFileName = path;
    return path;
}

void ExchangeCommands::exportView()
{
    const QString path = chooseFile(true, QStringLiteral("选择导出的文件名"));
    if (path.isEmpty())
        return;
    // The rows are gathered by the refresh's worker; the batches were emptied when
    // the last exporting refresh ended, and a running one may still be adding.
    m_viewExportPath = path;
    m_browser.state().exportRequest = true;
    m_browser.refreshInBackground();
}

void ExchangeCommands::begin()
{
    m_writingPath = m_viewExportPath;
    m_written = false;
}

void ExchangeCommands::collect(const StoredRecord& record)
{
    // On the refresh's worker: the file is written as the rows come, so the
    // export ends soon after the walk.
    if (!m_viewFile)
        openViewFile();
    m_viewExport.add(record);
}

void ExchangeCommands::openViewFile()
{
    m_viewFile = std::make_unique<QSaveFile>(m_writingPath);
    const bool opened = !m_writingPath.isEmpty() && m_viewFile->open(QIODevice::WriteOnly);
    m_viewExport.begin(opened ? m_viewFile.get() : nullptr);
}

void ExchangeCommands::conclude(bool completed)
{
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
    tellWritten(m_written);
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
    const ListSelection::Spans rows = ListSelection::spans(m_controls.recordList->selectionModel());
    if (rows.empty()) {
        m_prompts.notice(m_controls.dialogParent, noticeTitle, QStringLiteral("至少选择一个信息才能导出！"));
        return;
    }

    // The ids are taken before the dialog: a refresh that lands meanwhile would
    // put other records under the selected row numbers. The list's ids are
    // shared, not copied; the worker picks the selected ones.
    const QList<qint64> listed = m_controls.model->ids();
    const QString path = chooseFile(true, QStringLiteral("选择导出的文件名"));
    if (path.isEmpty())
        return;

    // On a worker, one export after another: a large selection takes seconds to
    // read and write, and the window goes on meanwhile. The file is complete
    // before it replaces an old one, so nothing half-written is ever seen.
    m_exportPool.start([this, rows, listed, path] {
        const SelectionExport::Result result =
            SelectionExport::write(m_db, ListSelection::idsOf(rows, listed), path, &m_closing);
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
        case SelectionExport::Result::Stopped:
            break;
    }
    Q_EMIT selectionExportFinished();
}

void ExchangeCommands::importFile()
{
    const QString path = chooseFile(false, QStringLiteral("打开从本软件导出的数据表"));
    if (path.isEmpty())
        return;
    // Counted from here, so the program knows an import is under way while the
    // automatic backup before it is taken.
    ++m_imports;
    if (m_beforeImport) {
        QPointer<ExchangeCommands> self(this);
        m_beforeImport([self, path](bool go) {
            if (!self)
                return;
            if (go)
                self->startImport(path);
            else
                --self->m_imports;
        });
        return;
    }
    startImport(path);
}

void ExchangeCommands::startImport(const QString& path)
{
    m_importPool.start([this, path] {
        // The total for the progress: a cheap count before the real read. Line 1
        // is the header, which the import skips.
        {
            QMutexLocker lock(&m_countsLock);
            m_linesTotal = qMax<qint64>(CsvLineCount::fileLines(path) - 1, 0);
        }
        qint64 linesDone = 0;
        publishCounts(CsvImporter::Counts(), linesDone);

        // The file is read as it is applied, never whole. One that cannot be
        // opened reads as empty and is refused like any file that is no export.
        QFile file(path);
        QBuffer unreadable;
        QIODevice* device = &file;
        if (!file.open(QIODevice::ReadOnly)) {
            unreadable.open(QIODevice::ReadOnly);
            device = &unreadable;
        }

        // On the team's server the import writes over a connection of its own: it
        // commits its lines in groups, each holding its connection meanwhile, and
        // the window's reads must not wait for them.
        // The store counts that connection's writes as the program's own.
        RecordStore own;
        RecordStore& db = own.openServerLike(m_db) ? own : m_db;
        bool countedAny = false;
        CsvImporter importer(db);
        const CsvImporter::Result result = importer.run(
            *device,
            [this, &countedAny, &linesDone](const CsvImporter::Counts& counts) {
                countedAny = true;
                // Every line applied counts once, as added, updated or failed.
                linesDone = qint64(counts.added) + counts.addFailed + counts.updated + counts.updateFailed;
                publishCounts(counts, linesDone);
            },
            &m_stopping);
        const CsvImporter::Counts counts = importer.counts();
        // Closed before the end is told: from then on the server process that
        // served it may serve anyone.
        own.close();
        // The imported records go from the log into the file itself before the
        // end is shown, so a copy of the file taken then holds them all.
        m_db.checkpoint(2000);
        QMetaObject::invokeMethod(
            this, [this, result, countedAny, counts] { importEnded(result, countedAny, counts); },
            Qt::QueuedConnection);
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
    {
        QMutexLocker lock(&m_countsLock);
        counts = m_latestCounts;
        linesDone = m_latestLinesDone;
        linesTotal = m_linesTotal;
    }
    // Before the first line there are no counts to show yet, only the total.
    if (linesDone > 0)
        m_controls.leftStatus->setText(counts.statusText());
    Q_EMIT importProgress(linesDone, qMax(linesTotal, linesDone));
}

void ExchangeCommands::importEnded(CsvImporter::Result result, bool countedAny, const CsvImporter::Counts& counts)
{
    // A cancel reaches the imports under way, not the next one the user starts.
    if (--m_imports == 0)
        m_stopping.store(false);
    if (result == CsvImporter::Result::NotExported) {
        m_prompts.notice(m_controls.dialogParent, noticeTitle, QStringLiteral("请打开从本软件导出的信息表！"));
    } else {
        // Updates still queued came before this call; the final counts go last.
        if (countedAny)
            m_controls.leftStatus->setText(counts.statusText());
        // A file that broke off while being read, or a server that went away, is
        // not passed off as done; the lines applied before stay applied and are
        // shown.
        if (result == CsvImporter::Result::ReadFailed || result == CsvImporter::Result::ConnectionLost)
            m_prompts.error(m_controls.dialogParent, noticeTitle, QStringLiteral("操作失败！"));
        m_browser.refreshInBackground();
    }
    Q_EMIT importFinished();
}
