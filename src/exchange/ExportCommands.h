#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <memory>

#include "browser/ListExport.h"
#include "exchange/CsvExportStream.h"
#include "exchange/ExchangeFiles.h"
#include "exchange/SelectionExport.h"
#include "exchange/XlsxExportStream.h"

class Prompts;
class QSaveFile;
class QTableView;
class QWidget;
class RecordBrowser;
class RecordListModel;
class RecordStore;

// The export entries of the "导出导入" menu: the current view (written by the
// list refresh that the export asks the browser for) and the selected rows, as
// CSV or as an Excel workbook. Dialogs are shown on the UI thread; a selection
// is read and written on a worker, one export after another.
class ExportCommands final : public QObject, private ListExport {
    Q_OBJECT
public:
    struct Controls {
        QTableView* recordList = nullptr;
        RecordListModel* model = nullptr;
        QWidget* dialogParent = nullptr;
    };

    ExportCommands(RecordStore& db, Prompts& prompts, RecordBrowser& browser, ExchangeFiles& files,
                   const Controls& controls, QObject* parent = nullptr);
    ~ExportCommands() override;

    void exportView();
    // Reads and writes on a worker once the file is chosen; selectionExportFinished
    // follows the message that tells how it went.
    void exportSelection();
    // The selected rows when more than one row is selected, else the current view.
    void exportWorkbook();

Q_SIGNALS:
    // An export of the selected rows has ended and its message was shown.
    void selectionExportFinished();

private:
    using Kind = ExchangeFiles::Kind;

    void exportViewAs(Kind kind);
    void exportSelectionAs(Kind kind);
    void selectionExported(SelectionExport::Result result);
    // "导出文档成功！", or "操作失败！" for a file that could not be written.
    void tellWritten(bool written);
    void tellTooLong();
    // ListExport: the rows of the refresh that exportView asks for.
    void begin() override;
    void collect(const StoredRecord& record) override;
    void conclude(bool completed) override;
    void finish(bool completed) override;
    void openViewFile();

    RecordStore& m_db;
    Prompts& m_prompts;
    RecordBrowser& m_browser;
    ExchangeFiles& m_files;
    Controls m_controls;

    QString m_viewExportPath;
    Kind m_viewExportKind = Kind::Csv;
    // From begin() to finish() the refresh's worker alone uses these. The file
    // takes the place of the old one only once every row is in it.
    QString m_writingPath;
    Kind m_writingKind = Kind::Csv;
    std::unique_ptr<QSaveFile> m_viewFile;
    CsvExportStream m_viewExport;
    XlsxExportStream m_viewWorkbook;
    bool m_workbookStarted = false;
    XlsxExportStream::Result m_workbookResult = XlsxExportStream::Result::Written;
    bool m_written = false;

    QThreadPool m_pool;                 // one thread: exports of selections run one after another
    std::atomic_bool m_closing{false};  // set by the destructor: an export under way stops
};
