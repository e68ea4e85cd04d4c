#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>

#include "exchange/CsvImporter.h"
#include "exchange/ExchangeFiles.h"
#include "exchange/ImportJournal.h"
#include "exchange/ImportPreview.h"
#include "exchange/XlsxImporter.h"

class ImportPreviewPrompt;
class Prompts;
class QLabel;
class QWidget;
class RecordBrowser;
class RecordStore;

// The import entries of the "导出导入" menu: 导入CSV表格 and 从Excel导入… go from
// the chosen file to the automatic backup and the import; 预览导入… first reads
// the chosen file (CSV or workbook) without writing and shows what the import
// would do, and only its "导入" goes on to the backup and the import; 撤销上次导入
// takes the last import of this run back. Reading and writing run on one worker,
// one import (or preview, or undo) after another; widgets are touched on the UI
// thread only.
class ImportCommands final : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QLabel* leftStatus = nullptr;
        QWidget* dialogParent = nullptr;
    };

    ImportCommands(RecordStore& db, Prompts& prompts, RecordBrowser& browser, ExchangeFiles& files,
                   const Controls& controls, QObject* parent = nullptr);
    ~ImportCommands() override;

    // Each returns once the worker is started (or queued behind a running import).
    void importFile();
    void importWorkbook();
    void previewImport();
    // Takes back the last import of this run after a confirmation naming its
    // counts, on the import worker; records changed since by anyone are left
    // alone and named. All of it or nothing: an undo that fails takes nothing
    // back, says so, and stays on offer for another try.
    void undoLastImport();
    // The message of an undo that failed and took nothing back.
    static QString undoFailedText();

    // Asked once the file is chosen (after the preview's "导入" on that road),
    // before the import starts. It answers through proceed, possibly later (on
    // the UI thread); false cancels the import.
    using Guard = std::function<void(std::function<void(bool)> proceed)>;
    void setBeforeImport(Guard guard) { m_beforeImport = std::move(guard); }
    // What shows the preview; without one, 预览导入… imports as the other entries do.
    void setPreviewPrompt(ImportPreviewPrompt* prompt) { m_previewPrompt = prompt; }

    bool isImporting() const { return m_imports > 0; }
    // Stops the running import (and any queued behind it) between two lines; the
    // counts of the lines applied so far are shown as usual.
    void cancelImports();

Q_SIGNALS:
    // An import has ended on the UI thread: its counts are in the status bar and
    // its closing list refresh has been started (or the file was refused, or a
    // preview was answered 取消).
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
    using Kind = ExchangeFiles::Kind;
    // An import's work on the worker, given the connection to write through and
    // the handler of its counts; returns what to do on the UI thread at its end.
    using ImportBody = std::function<std::function<void()>(
        RecordStore& db, const std::function<void(const CsvImporter::Counts&)>& afterLine, bool* countedAny)>;

    void preview(const QString& path, Kind kind);
    void previewed(const QString& path, Kind kind, const ImportPreview& preview);
    // The automatic backup, then the import.
    void backUpAndImport(const QString& path, Kind kind);
    void startImport(const QString& path);
    void startWorkbookImport(const QString& path);
    // The journal of the import about to start; kept by importDone.
    std::shared_ptr<ImportJournal> newJournal();
    void runImport(Kind kind, const ImportBody& body);
    // The status line of an import's counts: 【导入CSV】 or 【导入Excel】.
    static QString statusText(Kind kind, const CsvImporter::Counts& counts);
    void undone(const ImportJournal::Undone& result);

    void publishCounts(Kind kind, const CsvImporter::Counts& counts, qint64 linesDone);
    // The preview's progress: the bar alone, the status text is the import's.
    void publishPreviewProgress(qint64 linesDone, qint64 linesTotal);
    void showLatestCounts();
    void importEnded(CsvImporter::Result result, bool countedAny, const CsvImporter::Counts& counts);
    void workbookImportEnded(XlsxImporter::Result result, bool countedAny, const CsvImporter::Counts& counts);
    // The end of an import that was not refused: its counts, a failure message
    // when it broke off, and the list refreshed.
    void importApplied(Kind kind, bool brokeOff, bool countedAny, const CsvImporter::Counts& counts);
    // One import fewer under way.
    void importDone();

    RecordStore& m_db;
    Prompts& m_prompts;
    RecordBrowser& m_browser;
    ExchangeFiles& m_files;
    Controls m_controls;
    Guard m_beforeImport;
    ImportPreviewPrompt* m_previewPrompt = nullptr;
    std::shared_ptr<ImportJournal> m_runningJournal;
    std::shared_ptr<ImportJournal> m_lastJournal;
    int m_journalsMade = 0;  // imports begun: an undo that failed gives its journal back only if none began since

    QThreadPool m_pool;  // one thread: imports run one after another
    // Set by the destructor and by a cancel; cleared once no import is left.
    std::atomic_bool m_stopping{false};
    int m_imports = 0;
    // The worker's latest counts; at most one queued status update is in flight,
    // so a fast import does not flood the UI thread with one event per line.
    QMutex m_countsLock;
    CsvImporter::Counts m_latestCounts;
    Kind m_latestKind = Kind::Csv;
    qint64 m_latestLinesDone = 0;
    qint64 m_linesTotal = 0;
    bool m_latestIsPreview = false;
    std::atomic_bool m_updatePosted{false};
};
