#include "app/Workbench.h"

#include <QAction>
#include <QHeaderView>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QToolButton>

#include "app/DaySheetDialog.h"
#include "app/MainWindow.h"
#include "app/PrivacyWindow.h"
#include "app/AccessLogWindow.h"
#include "store/AccessRecord.h"
#include "app/StatusProgress.h"
#include "browser/RecordListModel.h"
#include "common/ProductTexts.h"
#include "common/Prompts.h"
#include "editing/BookingWatcher.h"
#include "editing/DuplicateWatcher.h"
#include "editing/NumberReveal.h"
#include "editing/RecordEditor.h"
#include "exchange/ImportPreviewPrompt.h"
#include "store/RecordChanges.h"
#include "store/RecordStore.h"
#include "store/TeamDatabase.h"

namespace {

BrowserView browserViewOf(MainWindow& window)
{
    BrowserView view;
    view.model = window.recordModel();
    view.leftStatus = window.leftStatus();
    view.rightStatus = window.rightStatus();
    for (int entry = 0; entry < MainWindow::StatusEntryCount; ++entry)
        view.marks[size_t(entry)] = window.statusAction(entry);
    view.fromDate = window.fromDatePicker();
    view.toDate = window.toDatePicker();
    view.dialogParent = &window;
    return view;
}

ExportCommands::Controls exportControlsOf(MainWindow& window)
{
    ExportCommands::Controls controls;
    controls.recordList = window.recordList();
    controls.model = window.recordModel();
    controls.dialogParent = &window;
    return controls;
}

ImportCommands::Controls importControlsOf(MainWindow& window)
{
    ImportCommands::Controls controls;
    controls.leftStatus = window.leftStatus();
    controls.dialogParent = &window;
    return controls;
}

}  // namespace

StoreOpening::Opened Workbench::openStore(RecordStore& store, Prompts& prompts, const QString& dataFolder)
{
    StoreOpening::Opened opened = StoreOpening::openConfigured(store, dataFolder);
    if (!opened.ok)
        prompts.error(nullptr, QStringLiteral("提示"), opened.failure);
    return opened;
}

Workbench::Workbench(RecordStore& store, const StoreOpening::Opened& opened, MainWindow& window, Prompts& prompts,
                     const QString& dataFolder)
    : m_store(store),
      m_window(window),
      m_prompts(prompts),
      m_dataFolder(dataFolder),
      m_team(opened.team),
      m_hearsNotices(opened.hearsNotices),
      m_browser(store, prompts, browserViewOf(window)),
      m_view(m_browser, window.fieldBox(), window.searchTextBox(), window.leftStatus()),
      m_index(store),
      m_bookings(store),
      m_backup(store, prompts, dataFolder),
      // The team's lists live on the server; the local files stay untouched.
      m_teamLists(opened.team ? std::make_unique<ValueListTable>(store) : nullptr),
      m_editing(store, prompts, m_browser, window.recordList(), dataFolder, &window),
      m_files(prompts, &window, dataFolder),
      m_export(store, prompts, m_browser, m_files, exportControlsOf(window)),
      m_import(store, prompts, m_browser, m_files, importControlsOf(window)),
      m_statistics(store, prompts, &window),
      m_today(store, window.trayAvailable() ? window.tray() : nullptr),
      m_quickFind(store, window, m_editing),
      m_calendar(store, prompts, m_editing, dataFolder, &window),
      m_invitations(store, prompts, window, m_editing),
      m_history(store, prompts, window, [this] { m_browser.refreshNow(); }),
      m_recycleBin(
          store, window, prompts, [this] { return m_rights; },
          [this] { return m_privacy.listAndEditor; }, [this] { m_browser.refreshNow(); }),
      m_cleanExpired(
          store, window, prompts, dataFolder, [this] { return m_privacy.retentionMonths; },
          [this] { return m_rights.administers; }, [this] { m_browser.refreshNow(); }),
      m_personData(
          store, window, prompts,
          [this, dataFolder] {
              return PersonDataWindow::Rules{m_rights.administers, m_privacy.listAndEditor, dataFolder};
          },
          [this] { m_browser.refreshNow(); })
{
    window.recordModel()->setDatabase(&store);
    if (m_team)
        window.tray()->setToolTip(ProductTexts::title() + QStringLiteral("\n团队数据库：") + store.where());
    m_trayTip = window.tray()->toolTip();
    tieViewCommands();
    tieEditingCommands();
    tieExportCommands();
    tieImportCommands();
    tieStatisticsCommands();
    tieDaySheet();
    tiePrivacy();
    tieHistory();
}

Workbench::~Workbench()
{
    // The members' order already ends each worker before what it reads goes;
    // the editor's reads (of the team's lists, say) are ended first all the same.
    m_editing.waitForWorkers();
    // A refresh that exports the view writes into m_export, which goes before
    // m_browser.
    m_browser.stopReading();
    // The window stays a moment longer: nothing of ours may run from it.
    for (int index = 0; index < MainWindow::ButtonCount; ++index)
        m_window.setToolbarCommand(index, {});
    m_window.recordModel()->setDatabase(nullptr);
}

void Workbench::start()
{
    m_index.start();
    m_bookings.start();
    m_today.check();
    m_recycleBin.start();
    if (m_team) {
        followColleagues();
        // Behind a pooler in transaction mode no notice ever arrives: said once,
        // and the mark stays.
        if (!m_hearsNotices)
            m_prompts.notice(&m_window, QStringLiteral("提示"), TeamDatabase::noNoticesText());
    }
    m_view.showStatus(ViewCommands::AllRecords);
}

void Workbench::tieViewCommands()
{
    for (int entry = 0; entry < MainWindow::StatusEntryCount; ++entry)
        connect(m_window.statusAction(entry), &QAction::triggered, &m_view,
                [this, entry] { m_view.showStatus(entry); });
    StatusProgress* progress = m_window.statusProgress();
    connect(&m_browser, &RecordBrowser::refreshStarted, progress, &StatusProgress::busyStarted);
    connect(&m_browser, &RecordBrowser::refreshFinished, progress, &StatusProgress::busyEnded);
    connect(m_window.fieldSearchButton(), &QPushButton::clicked, &m_view, &ViewCommands::fieldSearch);
    connect(m_window.dateSearchButton(), &QPushButton::clicked, &m_view, &ViewCommands::dateSearch);
    connect(m_window.recordList()->horizontalHeader(), &QHeaderView::sectionClicked, &m_view,
            &ViewCommands::headerClicked);
}

// The editor, delete and backup commands, with the duplicate hints in every
// editor and an automatic backup before a delete of several records.
void Workbench::tieEditingCommands()
{
    if (m_teamLists)
        m_editing.setValueLists(*m_teamLists);
    m_window.setToolbarCommand(MainWindow::AddButton, [this] { m_editing.openForAdd(); });
    m_window.setToolbarCommand(MainWindow::ChangeButton, [this] { m_editing.openForChange(); });
    m_window.setToolbarCommand(MainWindow::DeleteButton, [this] { m_editing.deleteSelected(); });
    m_window.setToolbarCommand(MainWindow::BackupButton, [this] { m_editing.backup(); });
    // The editor takes the selected row, which the double click has just made.
    connect(&m_window, &MainWindow::recordActivated, &m_editing, [this] { m_editing.openForChange(); });

    m_editing.setBeforeBulkDelete([this](std::function<void(bool)> proceed) {
        m_backup.beforeChangeLater(&m_editing, &m_window, std::move(proceed));
    });
    m_editing.setEditorExtension([this](RecordEditor& editor, const EditorInput& input) {
        const qint64 editedId = input.mode == EditorMode::Change ? input.row.id : 0;
        new DuplicateWatcher(&editor, m_index, editedId);
        new BookingWatcher(&editor, m_bookings, editedId);
        if (!m_rights.writesRecords)
            editor.setReadOnly();
        if (m_privacy.listAndEditor && input.mode == EditorMode::Change) {
            auto* reveal = new NumberReveal(&editor);
            connect(reveal, &NumberReveal::revealed, this, [this, editedId] { Q_EMIT numberRevealed(editedId); });
        }
    });
}

// The CSV and Excel export entries of the "导出导入" menu.
void Workbench::tieExportCommands()
{
    connect(m_window.exportViewAction(), &QAction::triggered, &m_export, &ExportCommands::exportView);
    connect(m_window.exportSelectionAction(), &QAction::triggered, &m_export, &ExportCommands::exportSelection);
    connect(m_window.exportWorkbookAction(), &QAction::triggered, &m_export, &ExportCommands::exportWorkbook);
}

// The import entries of the "导出导入" menu, with an automatic backup before
// every import; prompts that can show an import's preview show it for 预览导入….
void Workbench::tieImportCommands()
{
    m_import.setPreviewPrompt(dynamic_cast<ImportPreviewPrompt*>(&m_prompts));
    connect(m_window.importAction(), &QAction::triggered, &m_import, &ImportCommands::importFile);
    connect(m_window.importWorkbookAction(), &QAction::triggered, &m_import, &ImportCommands::importWorkbook);
    connect(m_window.previewImportAction(), &QAction::triggered, &m_import, &ImportCommands::previewImport);
    connect(m_window.undoImportAction(), &QAction::triggered, &m_import, &ImportCommands::undoLastImport);
    connect(&m_import, &ImportCommands::undoAvailable, m_window.undoImportAction(), &QAction::setEnabled);
    StatusProgress* progress = m_window.statusProgress();
    connect(&m_import, &ImportCommands::importProgress, progress, &StatusProgress::showImport);
    connect(&m_import, &ImportCommands::previewProgress, progress, &StatusProgress::showImport);
    connect(&m_import, &ImportCommands::importFinished, progress, &StatusProgress::endImport);
    connect(progress, &StatusProgress::cancelRequested, &m_import, &ImportCommands::cancelImports);

    m_import.setBeforeImport([this](std::function<void(bool)> proceed) {
        m_backup.beforeChangeLater(&m_import, &m_window, std::move(proceed));
    });
}

void Workbench::tieStatisticsCommands()
{
    m_window.setToolbarCommand(MainWindow::ChartButton, [this] { m_statistics.showProportions(); });
    connect(m_window.effectivenessAction(), &QAction::triggered, this, [this] { m_statistics.showEffectiveness(); });
}

// "今日面试" from the "查看状态" menu (Ctrl+T), the tray's menu, or a click on
// the tray's message of today's interviews.
void Workbench::tieDaySheet()
{
    connect(m_window.daySheetAction(), &QAction::triggered, this, &Workbench::showDaySheet);
    connect(m_window.trayDaySheetAction(), &QAction::triggered, this, &Workbench::showDaySheet);
    connect(m_window.tray(), &QSystemTrayIcon::messageClicked, this, &Workbench::showDaySheet);
    connect(m_window.quickFindAction(), &QAction::triggered, &m_quickFind, &QuickFindCommand::show);
    connect(m_window.calendarAction(), &QAction::triggered, &m_calendar, &CalendarCommand::exportCalendar);
    connect(m_window.copyInvitationsAction(), &QAction::triggered, &m_invitations, &InvitationCommands::copySelected);
    connect(m_window.invitationTemplatesAction(), &QAction::triggered, &m_invitations,
            &InvitationCommands::editTemplates);
}

void Workbench::showDaySheet()
{
    if (!m_window.isVisible())
        m_window.show();
    DaySheetDialog dialog(m_store, m_prompts, [this] { m_browser.refreshNow(); }, &m_window);
    dialog.setCopyInvitations([this](const QList<qint64>& ids) { m_invitations.copy(ids); });
    dialog.setMaskedNumbers(m_privacy.daySheet);
    dialog.setReadOnly(!m_rights.writesRecords);
    // The team's settings may have changed since: read again, off the window's thread.
    connect(this, &Workbench::privacyRead, &dialog, [this, &dialog] { dialog.setMaskedNumbers(m_privacy.daySheet); });
    readPrivacyLater();
    dialog.exec();
}

// Team mode: a colleague's save, delete or import refreshes this list by itself,
// keeping the user's place. (The duplicate hints follow the store's changes
// themselves.)
void Workbench::followColleagues()
{
    RecordChanges& changes = m_store.changes();
    // Where the user looks: the status bar after the statistics line, and the
    // tray's tooltip, until the notices are heard again.
    if (m_hearsNotices) {
        connect(&changes, &RecordChanges::listeningChanged, &m_browser,
                [this](bool listening) { showLiveInterrupted(!listening); });
        // A colleague's write committed after the first listing took its rows but
        // before the notices were first heard is in neither: when they are first
        // heard after that listing began, the list is read once more.
        connect(&m_browser, &RecordBrowser::refreshStarted, this, [this] { m_firstListingBegan = true; },
                Qt::SingleShotConnection);
        connect(&changes, &RecordChanges::listeningChanged, this, [this](bool listening) {
            if (listening && !std::exchange(m_noticesHeard, true) && m_firstListingBegan)
                m_browser.refreshKeepingPlace(*m_window.recordList());
        });
    } else {
        showLiveInterrupted(true);
    }
    // A failed read of a colleague's write marks the list as well, until a whole read works.
    connect(&m_browser, &RecordBrowser::liveMarkChanged, this, &Workbench::showLiveMark);
    m_live = std::make_unique<LiveRefresh>(m_browser, *m_window.recordList());
    m_live->follow(changes);
}

void Workbench::showLiveInterrupted(bool interrupted)
{
    m_browser.setLiveInterrupted(interrupted);
    showLiveMark(m_browser.isLiveMarked());
}

void Workbench::showLiveMark(bool marked)
{
    m_window.tray()->setToolTip(marked ? m_trayTip + QLatin1Char('\n') + RecordBrowser::liveInterruptedText()
                                       : m_trayTip);
}

void Workbench::tiePrivacy()
{
    m_privacyReads.setMaxThreadCount(1);
    // At start, as the list's first read: the list is masked from its first row on.
    m_rights = m_store.accountRights();
    readPrivacy();
    connect(m_window.privacyAction(), &QAction::triggered, this, &Workbench::showPrivacy);
    if (!m_rights.writesRecords)
        disableWriting();
    m_cleanExpired.setMayClean(m_rights.administers);
    tieAccessLog();
}

void Workbench::readPrivacy()
{
    bool readable = false;
    const PrivacySettings read = PrivacySettings::read(m_editing.valueLists(), &readable);
    takePrivacy(read, readable);
}

void Workbench::readPrivacyLater()
{
    ValueListSource* source = &m_editing.valueLists();
    m_privacyReads.start([this, source] {
        bool readable = false;
        const PrivacySettings read = PrivacySettings::read(*source, &readable);
        QMetaObject::invokeMethod(
            this, [this, read, readable] { takePrivacy(read, readable); }, Qt::QueuedConnection);
    });
}

void Workbench::takePrivacy(const PrivacySettings& settings, bool readable)
{
    // Settings out of reach for a moment keep what was read before.
    if (readable)
        m_privacy = settings;
    applyPrivacy();
    Q_EMIT privacyRead();
}

void Workbench::applyPrivacy()
{
    m_window.recordModel()->setMaskedNumbers(m_privacy.listAndEditor);
    m_browser.setExportMasked(m_privacy.exports);
    m_quickFind.setMaskedNumbers(m_privacy.listAndEditor);
    m_calendar.setMaskedNumbers(m_privacy.exports);
}

void Workbench::showPrivacy()
{
    PrivacyWindow window(m_editing.valueLists(), m_prompts, m_rights.administers, &m_window);
    connect(&window, &PrivacyWindow::loaded, this, &Workbench::takePrivacy);
    connect(&window, &PrivacyWindow::saved, this, [this](const PrivacySettings& saved) { takePrivacy(saved, true); });
    window.exec();
}

// A read-only account: the server refuses every write anyway; the commands
// that would write are not offered.
void Workbench::disableWriting()
{
    for (int button : {MainWindow::AddButton, MainWindow::DeleteButton}) {
        if (QToolButton* tool = m_window.toolButton(button); tool && tool->defaultAction())
            tool->defaultAction()->setEnabled(false);
        m_window.setToolbarCommand(button, {});
    }
    for (QAction* action : {m_window.importAction(), m_window.importWorkbookAction(), m_window.previewImportAction(),
                            m_window.undoImportAction()}) {
        action->setEnabled(false);
        // The undo is offered once an import wrote something, which never happens here.
        disconnect(&m_import, nullptr, action, nullptr);
    }
    m_invitations.setReadOnly(true);
    m_browser.setReadOnlyAccount(true);
    m_trayTip += QLatin1Char('\n') + RecordBrowser::readOnlyAccountText();
    m_window.tray()->setToolTip(m_trayTip);
}

void Workbench::tieAccessLog()
{
    connect(this, &Workbench::numberRevealed, this,
            [this] { m_store.access().add(QStringLiteral("显示"), 1); });
    connect(m_window.accessLogAction(), &QAction::triggered, this, &Workbench::showAccessLog);
}

void Workbench::showAccessLog()
{
    AccessLogWindow window(m_store, m_rights.administers, &m_window);
    window.exec();
}

void Workbench::tieHistory()
{
    connect(m_window.historyAction(), &QAction::triggered, &m_history, &HistoryCommand::showSelected);
    m_history.setViewRules([this] { return m_privacy.listAndEditor; }, [this] { return !m_rights.writesRecords; });
    // Beside what the editor is given already: its record's history.
    auto extend = m_editing.editorExtension();
    m_editing.setEditorExtension([this, extend](RecordEditor& editor, const EditorInput& input) {
        if (extend)
            extend(editor, input);
        if (input.mode == EditorMode::Change)
            m_history.addTo(editor, input.row.id);
    });
}
