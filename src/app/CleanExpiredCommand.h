#pragma once

#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <functional>

#include "editing/RetentionCleaning.h"

class MainWindow;
class Prompts;
class RecordStore;

// "清理过期信息…", last in the 查看状态 menu: counts the records past the
// 保留期限 on a worker, shows how many and the oldest by 主体, and after the
// user agrees cleans them on a worker (RetentionCleaning) with the import's
// progress and cancel in the status bar. Only an account that administers
// may clean; for any other the entry is disabled.
class CleanExpiredCommand final : public QObject {
    Q_OBJECT

public:
    // months: the 保留期限 as last read (0 off). mayClean: the account
    // administers. refresh: lists the records again once cleaned.
    CleanExpiredCommand(RecordStore& store, MainWindow& window, Prompts& prompts, QString programDir,
                        std::function<int()> months, std::function<bool()> mayClean, std::function<void()> refresh);
    ~CleanExpiredCommand() override;

    void run();
    void cancel();
    bool isRunning() const { return m_running; }
    // Whether the entry may be chosen now: disabled for an account that may
    // not clean.
    void setMayClean(bool mayClean);

Q_SIGNALS:
    // The cleaning (or its survey) is over and its message was shown.
    void finished(const RetentionCleaning::Outcome& outcome);

private:
    void surveyed(const ExpiredRecords::Survey& survey, const QDate& cutoff, int months);
    void cleaned(const RetentionCleaning::Outcome& outcome);
    void end();

    RecordStore& m_store;
    MainWindow& m_window;
    Prompts& m_prompts;
    const QString m_programDir;
    std::function<int()> m_months;
    std::function<bool()> m_mayClean;
    std::function<void()> m_refresh;
    bool m_running = false;
    std::atomic_bool m_cancel{false};
    QThreadPool m_worker;  // last: gone first, waiting for the cleaning
};
