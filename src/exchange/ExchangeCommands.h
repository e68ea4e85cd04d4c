#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>

#include "browser/ListExport.h"
#include "common/Prompts.h"
#include "exchange/CsvExportStream.h"
#include "exchange/CsvImporter.h"
#include "exchange/ImportJournal.h"
#include "exchange/ImportPreview.h"
#include "exchange/XlsxImporter.h"
#include "exchange/SelectionExport.h"
#include "exchange/XlsxExportStream.h"

class ImportPreviewPrompt;
class QLabel;
class QSaveFile;
class QTableView;
class QWidget;
class RecordBrowser;
class RecordListModel;
class RecordStore;

// The entries of the "导出导入" menu: export of the current view (carried out by a
// list refresh with the export request set), export of the selected rows, and the
// import of an exported file. Dialogs and widgets are used on the UI thread only;
// the import's reading and writing run on a worker, one import at a time.
class ExchangeCommands final : public QObject, private ListExport {
    Q_OBJECT
public:
    struct Controls {
        QTableView* recordList = nullptr;
        RecordListModel* model = nullptr;
        QLabel* leftStatus = nullptr;
        QWidget* dialogParent = nullptr;
    };

    ExchangeCommands(RecordStore& db, Prompts& prompts, RecordBrowser& browser, const Controls& controls,
                     const QString& programDir, QObject* parent = nullptr);
    ~ExchangeCommands() override;

    void exportView();
    // Reads and writes on a worker once the file is chosen; selectionExportFinished
    // follows the message that tells how it went.
    void exportSelection();
    // Returns once the worker is started (or queued behind a running import).
    void importFile();

    // The same three for Excel workbooks. The export writes the selected rows
    // when more than one row is selected, else the current view.
    void exportWorkbook();
    void importWorkbook();
    // Takes back the last import of this run after a confirmation naming its
    // counts, on the import worker; records changed since by anyone are left
    // alone and named. All of it or nothing: an undo that fails takes nothing
    // back, says so, and stays on offer for another try.
    void undoLastImport();
    // The message of an undo that failed and took nothing back.
    static QString undoFailedText();

    // Asked once the file is chosen, before the import starts. It answers through
    // proceed, possibly later (on the UI thread); false cancels the import.
    using Guard = std::function<void(std::function<void(bool)> proceed)>;
    void setBeforeImport(Guard guard) { m_beforeImport = std::move(guard); }

    // With a prompt, a chosen file is first read through without writing, on
    // the import worker, and the prompt shows what the import would do; only
    // its "导入" goes on to the guard and the import. Without one the import
    // starts at once.
    void setPreviewPrompt(ImportPreviewPrompt* prompt) { m_previewPrompt = prompt; }

    bool isImporting() const { return m_imports > 0; }
    // Stops the running import (and any queued behind it) between two lines; the
    // counts of the lines applied so far are shown as usual.
    void cancelImports();
    // The path last chosen in the CSV file dialog during this run.
    const QString& lastFileName() const { return m_lastFileName; }

Q_SIGNALS:
    // An export of the selected rows has ended and its message was shown.
    void selectionExportFinished();
    // An import has ended on the UI thread: its counts are in the status bar and
    // its closing list refresh has been started (or the file was refused).
    void importFinished();
    // While an import runs: data lines applied so far of the data lines in the
    // file (counted before the import starts). Sent at the start and then at most
    // one at a time, like the status text.
    void importProgress(qint64 linesDone, qint64 linesTotal);
    // While the preview reads the file: lines read so far, and in all as far as
    // can be told yet (0 while unknown); the same cancel stops it.
    void previewProgress(qint64 linesDone, qint64 linesTotal);
    // Whether there is an import to take back: after an import of this run that
    // wrote something, until it is taken back or another starts.
    void undoAvailable(bool available);
    // An undo has ended and its message was shown.
    void undoFinished();

private:
    enum class FileKind { Csv, Workbook };
    // An import's work on the worker, given the connection to write through and
    // the handler of its counts; returns what to do on the UI thread at its end.
    using ImportBody = std::function<std::function<void()>(
        RecordStore& db, const std::function<void(const CsvImporter::Counts&)>& afterLine, bool* countedAny)>;

    // The preview first where there is a prompt for it, then askBeforeImport.
    void lookBeforeImport(const QString& path, FileKind kind);
    void previewed(const QString& path, FileKind kind, const ImportPreview& preview);
    void askBeforeImport(const QString& path, FileKind kind);
    void startImport(const QString& path);
    void startWorkbookImport(const QString& path);
    // The journal of the import about to start; kept by importDone.
    std::shared_ptr<ImportJournal> newJournal();
    void undone(const ImportJournal::Undone& result);
    void runImport(const ImportBody& body);
    void exportViewAs(FileKind kind);
    void exportSelectionAs(FileKind kind);
    void selectionExported(SelectionExport::Result result);
    // "导出文档成功！", or "操作失败！" for a file that could not be written.
    void tellWritten(bool written);
    void tellTooLong();
    // ListExport: the rows of the refresh that exportView starts.
    void begin() override;
    void collect(const StoredRecord& record) override;
    void conclude(bool completed) override;
    void finish(bool completed) override;

    void openViewFile();
    QString chooseFile(bool save, const QString& title, FileKind kind = FileKind::Csv);
    void publishCounts(const CsvImporter::Counts& counts, qint64 linesDone);
    // The preview's progress: the bar alone, the status text is the import's.
    void publishPreviewProgress(qint64 linesDone, qint64 linesTotal);
    void showLatestCounts();
    void importEnded(CsvImporter::Result result, bool countedAny, const CsvImporter::Counts& counts);
    void workbookImportEnded(XlsxImporter::Result result, bool countedAny, const CsvImporter::Counts& counts);
    // The end of an import that was not refused: its counts, a failure message
    // when it broke off, and the list refreshed.
    void importApplied(bool brokeOff, bool countedAny, const CsvImporter::Counts& counts);
    // One import fewer under way.
    void importDone();

    RecordStore& m_db;
    Prompts& m_prompts;
    RecordBrowser& m_browser;
    Controls m_controls;
    QString m_programDir;
    QString m_lastFileName;
    QString m_lastWorkbookName;
    Guard m_beforeImport;
    ImportPreviewPrompt* m_previewPrompt = nullptr;
    std::shared_ptr<ImportJournal> m_runningJournal;
    std::shared_ptr<ImportJournal> m_lastJournal;
    int m_journalsMade = 0;  // imports begun: an undo that failed gives its journal back only if none began since

    QString m_viewExportPath;
    FileKind m_viewExportKind = FileKind::Csv;
    // From begin() to finish() the refresh's worker alone uses these. The file
    // takes the place of the old one only once every row is in it.
    QString m_writingPath;
    FileKind m_writingKind = FileKind::Csv;
    std::unique_ptr<QSaveFile> m_viewFile;
    CsvExportStream m_viewExport;
    XlsxExportStream m_viewWorkbook;
    bool m_workbookStarted = false;
    XlsxExportStream::Result m_workbookResult = XlsxExportStream::Result::Written;
    bool m_written = false;
    // Records the view's export wrote, for the access record.
    qint64 m_exportedRecords = 0;

    QThreadPool m_exportPool;         // one thread: exports of selections run one after another
    std::atomic_bool m_closing{false};  // set by the destructor: an export under way stops
    QThreadPool m_importPool;  // one thread: imports run one after another
    // Set by the destructor and by a cancel; cleared once no import is left.
    std::atomic_bool m_stopping{false};
    int m_imports = 0;
    // The worker's latest counts; at most one queued status update is in flight,
    // so a fast import does not flood the UI thread with one event per line.
    QMutex m_countsLock;
    CsvImporter::Counts m_latestCounts;
    qint64 m_latestLinesDone = 0;
    qint64 m_linesTotal = 0;
    bool m_latestIsPreview = false;
    std::atomic_bool m_updatePosted{false};
};
