#pragma once

#include <QObject>
#include <QThreadPool>
#include <functional>

#include "store/AccountRights.h"

class MainWindow;
class Prompts;
class RecordStore;

// "回收站" (Ctrl+Shift+D) in the 查看状态 menu and the tray menu, and the
// purge of entries past their days at every start, on a worker.
class RecycleBinCommand final : public QObject {
    Q_OBJECT

public:
    // rights: what the account may do (a read-only one neither restores nor
    // erases, only the owner erases; everything on the embedded file).
    // refresh: lists the records again after a restore.
    // masked: the list masks telephone numbers.
    RecycleBinCommand(RecordStore& store, MainWindow& window, Prompts& prompts, std::function<AccountRights()> rights,
                      std::function<bool()> masked, std::function<void()> refresh);
    ~RecycleBinCommand() override;

    // The purge of expired entries, once at start.
    void start();
    void show();

Q_SIGNALS:
    // The purge at start is over: how many entries went (-1 when it failed).
    void purged(qint64 count);

private:
    RecordStore& m_store;
    MainWindow& m_window;
    Prompts& m_prompts;
    std::function<AccountRights()> m_rights;
    std::function<bool()> m_masked;
    std::function<void()> m_refresh;
    QThreadPool m_purge;  // last: gone first, waiting for the purge
};
