#include "exchange/ExportCommands.h"

#include <QSaveFile>
#include <QTableView>

#include "browser/ListSelection.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "common/PrivateFiles.h"
#include "common/ProductTexts.h"
#include "common/Prompts.h"
#include "store/RecordStore.h"

namespace {

const QString exportTitle = QStringLiteral("选择导出的文件名");

}  // namespace

ExportCommands::ExportCommands(RecordStore& db, Prompts& prompts, RecordBrowser& browser, ExchangeFiles& files,
                               const Controls& controls, QObject* parent)
    : QObject(parent), m_db(db), m_prompts(prompts), m_browser(browser), m_files(files), m_controls(controls)
{
    m_pool.setMaxThreadCount(1);
}

ExportCommands::~ExportCommands()
{
    m_closing.store(true);
    m_pool.clear();
    m_pool.waitForDone();
}

void ExportCommands::exportView()
{
    exportViewAs(Kind::Csv);
}

void ExportCommands::exportWorkbook()
{
    const ListSelection::Spans rows = ListSelection::spans(m_controls.recordList->selectionModel());
    qsizetype selected = 0;
    for (const auto& [first, last] : rows)
        selected += last - first + 1;
    if (selected > 1)
        exportSelectionAs(Kind::Workbook);
    else
        exportViewAs(Kind::Workbook);
}

void ExportCommands::exportViewAs(Kind kind)
{
    const QString path = m_files.chooseToSave(exportTitle, kind);
    if (path.isEmpty())
        return;
    // The rows are gathered by the refresh's worker; the batches were emptied when
    // the last exporting refresh ended, and a running one may still be adding.
    m_viewExportPath = path;
    m_viewExportKind = kind;
    m_browser.refreshExporting(*this);
}

void ExportCommands::begin()
{
    m_writingPath = m_viewExportPath;
    m_writingKind = m_viewExportKind;
    m_written = false;
    m_workbookResult = XlsxExportStream::Result::Written;
}

void ExportCommands::collect(const StoredRecord& record)
{
    // On the refresh's worker: the file is written as the rows come, so the
    // export ends soon after the walk.
    if (m_writingKind == Kind::Workbook) {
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

void ExportCommands::openViewFile()
{
    m_viewFile = std::make_unique<QSaveFile>(m_writingPath);
    const bool opened = !m_writingPath.isEmpty() && PrivateFiles::openForWriting(*m_viewFile);
    m_viewExport.begin(opened ? m_viewFile.get() : nullptr);
}

void ExportCommands::conclude(bool completed)
{
    if (m_writingKind == Kind::Workbook) {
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

void ExportCommands::finish(bool completed)
{
    // The request is spent either way: a refresh that could not read its rows
    // writes nothing, and neither does any later one. A newer export request
    // waiting for its own refresh keeps its path.
    if (!m_browser.isExportWaiting())
        m_viewExportPath.clear();
    const QString written = std::exchange(m_writingPath, QString());
    if (!completed || written.isEmpty())
        return;
    if (m_writingKind == Kind::Workbook && m_workbookResult == XlsxExportStream::Result::TooLong)
        tellTooLong();
    else
        tellWritten(m_written);
}

void ExportCommands::tellTooLong()
{
    m_prompts.error(m_controls.dialogParent, ProductTexts::noticeTitle(),
                    QStringLiteral("有记录的文字超过Excel单元格可容纳的%1个字符，无法导出为Excel！")
                        .arg(XlsxExportStream::maxCellChars));
}

void ExportCommands::tellWritten(bool written)
{
    if (written)
        m_prompts.notice(m_controls.dialogParent, QStringLiteral("恭喜："), QStringLiteral("导出文档成功！"));
    else
        m_prompts.error(m_controls.dialogParent, ProductTexts::noticeTitle(), ProductTexts::operationFailed());
}

void ExportCommands::exportSelection()
{
    exportSelectionAs(Kind::Csv);
}

void ExportCommands::exportSelectionAs(Kind kind)
{
    const ListSelection::Spans rows = ListSelection::spans(m_controls.recordList->selectionModel());
    if (rows.empty()) {
        m_prompts.notice(m_controls.dialogParent, ProductTexts::noticeTitle(),
                         QStringLiteral("至少选择一个信息才能导出！"));
        return;
    }

    // The ids are taken before the dialog: a refresh that lands meanwhile would
    // put other records under the selected row numbers. The list's ids are
    // shared, not copied; the worker picks the selected ones.
    const QList<qint64> listed = m_controls.model->ids();
    const QString path = m_files.chooseToSave(exportTitle, kind);
    if (path.isEmpty())
        return;

    // On a worker, one export after another: a large selection takes seconds to
    // read and write, and the window goes on meanwhile. The file is complete
    // before it replaces an old one, so nothing half-written is ever seen.
    const auto write = kind == Kind::Workbook ? &SelectionExport::writeWorkbook : &SelectionExport::write;
    const bool masked = m_browser.exportMasked();
    m_pool.start([this, rows, listed, path, write, masked] {
        const SelectionExport::Result result =
            write(m_db, ListSelection::idsOf(rows, listed), path, &m_closing, masked);
        QMetaObject::invokeMethod(
            this, [this, result] { selectionExported(result); }, Qt::QueuedConnection);
    });
}

void ExportCommands::selectionExported(SelectionExport::Result result)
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
