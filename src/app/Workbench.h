#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <memory>

#include "app/CalendarCommand.h"
#include "app/HistoryCommand.h"
#include "app/InvitationCommands.h"
#include "app/PersonDataCommand.h"
#include "app/QuickFindCommand.h"
#include "app/CleanExpiredCommand.h"
#include "app/RecycleBinCommand.h"
#include "app/TodayNotifier.h"
#include "browser/LiveRefresh.h"
#include "browser/RecordBrowser.h"
#include "browser/ViewCommands.h"
#include "editing/AutoBackup.h"
#include "editing/BookingIndex.h"
#include "editing/EditingCommands.h"
#include "editing/PrivacySettings.h"
#include "editing/TelephoneIndex.h"
#include "editing/ValueListTable.h"
#include "exchange/ExchangeFiles.h"
#include "exchange/ExportCommands.h"
#include "exchange/ImportCommands.h"
#include "stats/StatisticsCommands.h"
#include "store/AccountRights.h"
#include "store/StoreOpening.h"

class MainWindow;
class Prompts;
class RecordStore;

// What the program does, on an opened store, behind its main window: the list
// refresh and the view, editing, exchange and statistics commands, the
// telephone index behind the duplicate hints, the automatic backups before
// imports and bulk deletes, today's interviews in the tray, and in team mode
// the live refresh and the team's value lists. "今日面试" (Ctrl+T, the tray)
// opens the day's sheet. Each is a member and is told
// its siblings by reference; the window only lends its widgets and actions.
//
// Built after the window and gone before it; the store is closed after both.
class Workbench final : public QObject {
    Q_OBJECT
public:
    // Opens the store the data folder names; on a failure tells the user why and
    // returns that outcome (not ok), and no window is to be shown.
    static StoreOpening::Opened openStore(RecordStore& store, Prompts& prompts, const QString& dataFolder);

    // opened is what openStore() returned, ok.
    Workbench(RecordStore& store, const StoreOpening::Opened& opened, MainWindow& window, Prompts& prompts,
              const QString& dataFolder);
    ~Workbench() override;
    Workbench(const Workbench&) = delete;
    Workbench& operator=(const Workbench&) = delete;

    // Starts the background work (the telephone index, today's check, the change
    // notices) and lists all records, as every start does.
    void start();

    RecordBrowser& browser() { return m_browser; }
    ViewCommands& viewCommands() { return m_view; }
    EditingCommands& editingCommands() { return m_editing; }
    ExportCommands& exportCommands() { return m_export; }
    ImportCommands& importCommands() { return m_import; }
    StatisticsCommands& statisticsCommands() { return m_statistics; }
    TelephoneIndex& telephoneIndex() { return m_index; }
    BookingIndex& bookingIndex() { return m_bookings; }
    AutoBackup& autoBackup() { return m_backup; }
    TodayNotifier& todayNotifier() { return m_today; }
    QuickFindCommand& quickFind() { return m_quickFind; }
    CalendarCommand& calendar() { return m_calendar; }
    InvitationCommands& invitations() { return m_invitations; }
    HistoryCommand& history() { return m_history; }
    RecycleBinCommand& recycleBin() { return m_recycleBin; }
    CleanExpiredCommand& cleanExpired() { return m_cleanExpired; }
    PersonDataCommand& personData() { return m_personData; }
    // Team mode only, from start() on; null otherwise.
    LiveRefresh* liveRefresh() { return m_live.get(); }
    // Where numbers are masked, as last read or saved; what this account may do.
    const PrivacySettings& privacySettings() const { return m_privacy; }
    const AccountRights& accountRights() const { return m_rights; }

Q_SIGNALS:
    // A masked number shown whole in the editor ("显示"), for the access record.
    void numberRevealed(qint64 recordId);
    // The privacy settings were read again (privacySettings() holds them).
    void privacyRead();

private:
    void tieViewCommands();
    void tieEditingCommands();
    void tieExportCommands();
    void tieImportCommands();
    void tieStatisticsCommands();
    void tieDaySheet();
    void showDaySheet();
    void followColleagues();
    void showLiveInterrupted(bool interrupted);
    // "个人信息保护" (Ctrl+Shift+P) and a read-only account's disabled commands.
    void tiePrivacy();
    void readPrivacy();
    void readPrivacyLater();
    void takePrivacy(const PrivacySettings& settings, bool readable);
    void applyPrivacy();
    void showPrivacy();
    void disableWriting();
    void showLiveMark(bool marked);
    // "访问记录" (Ctrl+Shift+L), and the "显示" of a masked number recorded.
    void tieAccessLog();
    void showAccessLog();
    // "修改历史" (Ctrl+H, the list's context menu, the editor).
    void tieHistory();

    RecordStore& m_store;
    MainWindow& m_window;
    Prompts& m_prompts;
    const QString m_dataFolder;
    const bool m_team;
    const bool m_hearsNotices;
    QString m_trayTip;
    bool m_firstListingBegan = false;
    bool m_noticesHeard = false;

    // In the order they depend on each other; C++ takes them down in the reverse
    // one, so every worker has stopped and every import has finished before what
    // it used goes, and all before the store is closed.
    RecordBrowser m_browser;                      // reads the list on a worker
    ViewCommands m_view;                          // on m_browser
    TelephoneIndex m_index;                       // follows the store's changes
    BookingIndex m_bookings;                      // follows the store's changes
    AutoBackup m_backup;                          // copies on a worker
    std::unique_ptr<ValueListTable> m_teamLists;  // team mode: the lists on the server
    EditingCommands m_editing;                    // on m_browser, m_index, m_backup, m_teamLists
    ExchangeFiles m_files;                        // the exchange's dialogs and last chosen paths
    ExportCommands m_export;                      // on m_browser, m_files; selections on a worker
    ImportCommands m_import;                      // on m_browser, m_files, m_backup; imports on a worker
    StatisticsCommands m_statistics;
    TodayNotifier m_today;                        // reads the day on a worker
    QuickFindCommand m_quickFind;                 // on m_editing; its index follows the store's changes
    CalendarCommand m_calendar;                   // on m_editing's value lists; writes on a worker
    InvitationCommands m_invitations;             // on m_editing's value lists; reads on a worker
    HistoryCommand m_history;                     // its window reads and restores on a worker
    std::unique_ptr<LiveRefresh> m_live;          // team mode: on m_browser
    PrivacySettings m_privacy;
    AccountRights m_rights;
    RecycleBinCommand m_recycleBin;  // purges on a worker at start
    CleanExpiredCommand m_cleanExpired;  // cleans on a worker
    PersonDataCommand m_personData;  // its window finds, exports and erases on a worker
    QThreadPool m_privacyReads;  // last: gone first, waiting for a read of the settings
};
