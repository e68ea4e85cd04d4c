#pragma once

#include <QMainWindow>
#include <QSystemTrayIcon>
#include <array>
#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QToolBar;
class QToolButton;
class RecordListModel;
class StatusProgress;

// The program's face: toolbar, search row, record list, two-part status bar and
// tray icon. It lays itself out on every resize and knows nothing of the
// records; the Workbench gives its buttons, menu entries and shortcuts their
// commands.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    enum ToolbarButton {
        AddButton = 0,
        ChangeButton = 1,
        ChartButton = 3,
        ExchangeButton = 4,
        DeleteButton = 6,
        StatusButton = 7,
        BackupButton = 8,
        ButtonCount = 9
    };
    enum TrayEvent { TrayLeftClick = 1, TrayDoubleClick = 2, TrayContext = 3 };
    // Entries of the "查看状态" menu that carry check marks, in menu order.
    enum StatusEntry { ShowAll = 0, Arrived, NotArrived, Tracked, NotTracked, StatusEntryCount };

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Runs the command of toolbar button index; separators and unknown indexes do nothing.
    void triggerToolbarButton(int index);
    void setToolbarCommand(int index, std::function<void()> command);
    void handleTrayEvent(int kind);
    // Where the desktop has no notification area the window is never hidden.
    void setTrayAvailable(bool available) { m_trayAvailable = available; }
    bool trayAvailable() const { return m_trayAvailable; }

    QToolBar* toolBar() const { return m_toolBar; }
    QToolButton* toolButton(int index) const;
    QTableView* recordList() const { return m_recordList; }
    RecordListModel* recordModel() const { return m_model; }
    QMenu* exchangeMenu() const { return m_exchangeMenu; }
    QMenu* statusMenu() const { return m_statusMenu; }
    QAction* statusAction(int entry) const { return m_statusActions[size_t(entry)]; }
    QAction* exportViewAction() const { return m_exportViewAction; }
    QAction* exportSelectionAction() const { return m_exportSelectionAction; }
    QAction* importAction() const { return m_importAction; }
    QAction* exportWorkbookAction() const { return m_exportWorkbookAction; }
    QAction* importWorkbookAction() const { return m_importWorkbookAction; }
    QAction* previewImportAction() const { return m_previewImportAction; }
    QAction* undoImportAction() const { return m_undoImportAction; }
    QAction* calendarAction() const { return m_calendarAction; }
    // Ctrl+R: the per-person counts.
    QAction* effectivenessAction() const { return m_effectivenessAction; }
    QMenu* trayMenu() const { return m_trayMenu; }
    // "今日面试", after the designed entries of the "查看状态" menu and of the tray menu.
    QAction* daySheetAction() const { return m_daySheetAction; }
    QAction* quickFindAction() const { return m_quickFindAction; }
    QAction* invitationTemplatesAction() const { return m_invitationTemplatesAction; }
    // The record list's context menu and its entries.
    QMenu* recordMenu() const { return m_recordMenu; }
    QAction* copyInvitationsAction() const { return m_copyInvitationsAction; }
    // "修改历史" (Ctrl+H): the selected record's history.
    QAction* historyAction() const { return m_historyAction; }
    QAction* trayDaySheetAction() const { return m_trayDaySheetAction; }
    // "个人信息保护" (Ctrl+Shift+P), among the new windows of the "查看状态" menu.
    QAction* privacyAction() const { return m_privacyAction; }
    // "访问记录" (Ctrl+Shift+L), after it.
    QAction* accessLogAction() const { return m_accessLogAction; }
    // "回收站" (Ctrl+Shift+D), last of the "查看状态" menu, and last of the tray menu.
    QAction* recycleBinAction() const { return m_recycleBinAction; }
    QAction* cleanExpiredAction() const { return m_cleanExpiredAction; }
    QAction* trayRecycleBinAction() const { return m_trayRecycleBinAction; }
    // "查找此人…" (Ctrl+Shift+K), appended after them, and in the tray menu.
    QAction* personDataAction() const { return m_personDataAction; }
    QAction* trayPersonDataAction() const { return m_trayPersonDataAction; }
    QSystemTrayIcon* tray() const { return m_tray; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QComboBox* fieldBox() const { return m_fieldBox; }
    QLineEdit* searchTextBox() const { return m_searchText; }
    QPushButton* fieldSearchButton() const { return m_fieldSearchButton; }
    QDateEdit* fromDatePicker() const { return m_fromDate; }
    QDateEdit* toDatePicker() const { return m_toDate; }
    QPushButton* dateSearchButton() const { return m_dateSearchButton; }
    QLabel* leftStatus() const { return m_leftStatus; }
    QLabel* rightStatus() const { return m_rightStatus; }
    StatusProgress* statusProgress() const { return m_statusProgress; }

Q_SIGNALS:
    // Every toolbar dispatch, before its command runs.
    void toolbarButtonClicked(int index);
    // A double click on a row of the record list.
    void recordActivated(int row);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildToolBar();
    void buildSearchRow(QWidget* canvas);
    void buildRecordList(QWidget* canvas);
    void buildStatusBar();
    void buildTray();
    void applyLayout();
    void onTrayActivated(QSystemTrayIcon::ActivationReason reason);

    bool m_trayAvailable = false;

    QToolBar* m_toolBar = nullptr;
    std::array<QAction*, ButtonCount> m_buttonActions{};
    std::array<std::function<void()>, ButtonCount> m_commands;
    QMenu* m_exchangeMenu = nullptr;
    QMenu* m_statusMenu = nullptr;
    std::array<QAction*, StatusEntryCount> m_statusActions{};
    QAction* m_exportViewAction = nullptr;
    QAction* m_exportSelectionAction = nullptr;
    QAction* m_importAction = nullptr;
    QAction* m_exportWorkbookAction = nullptr;
    QAction* m_importWorkbookAction = nullptr;
    QAction* m_previewImportAction = nullptr;
    QAction* m_undoImportAction = nullptr;
    QAction* m_calendarAction = nullptr;
    QAction* m_effectivenessAction = nullptr;

    QLabel* m_titleLabel = nullptr;
    QComboBox* m_fieldBox = nullptr;
    QLineEdit* m_searchText = nullptr;
    QPushButton* m_fieldSearchButton = nullptr;
    QDateEdit* m_fromDate = nullptr;
    QDateEdit* m_toDate = nullptr;
    QPushButton* m_dateSearchButton = nullptr;
    QTableView* m_recordList = nullptr;
    RecordListModel* m_model = nullptr;
    QLabel* m_leftStatus = nullptr;
    QLabel* m_rightStatus = nullptr;
    StatusProgress* m_statusProgress = nullptr;

    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_trayMenu = nullptr;
    QAction* m_daySheetAction = nullptr;
    QAction* m_quickFindAction = nullptr;
    QAction* m_invitationTemplatesAction = nullptr;
    QMenu* m_recordMenu = nullptr;
    QAction* m_copyInvitationsAction = nullptr;
    QAction* m_historyAction = nullptr;
    QAction* m_trayDaySheetAction = nullptr;
    QAction* m_privacyAction = nullptr;
    QAction* m_accessLogAction = nullptr;
    QAction* m_recycleBinAction = nullptr;
    QAction* m_cleanExpiredAction = nullptr;
    QAction* m_trayRecycleBinAction = nullptr;
    QAction* m_personDataAction = nullptr;
    QAction* m_trayPersonDataAction = nullptr;
};
