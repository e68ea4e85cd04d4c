#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "browser/RefreshPacer.h"
#include "store/ChangedRecords.h"
#include "store/RecordChanges.h"

class QTableView;
class RecordBrowser;

// Keeps the record list current while colleagues write: a change notice from any
// other connection leads, paced by RefreshPacer, to the records it names being
// read and placed (RecordBrowser::applyTouched), or, for a notice that names
// none or too many, to a refresh that keeps the user's place
// (RecordBrowser::refreshKeepingPlace). Our own writes, told apart by the
// store, are left to their commands, which place what they wrote
// (RecordBrowser::placeOwnWrites) or refresh the list. A read that fails (no connection or no free slot on the server,
// no answer in time, a dropped socket) leaves the list marked as behind and is
// tried again, whole, until one works: what the failed one missed is then read
// too, as it is after the notices were not heard for a while.
class LiveRefresh final : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;

    LiveRefresh(RecordBrowser& browser, QTableView& list, QObject* parent = nullptr);

    // The changes the store hears of refresh the list from now on; the store
    // starts telling them.
    void follow(RecordChanges& changes);
    // A refresh made and following changes at once, living as long as the browser.
    static LiveRefresh* attach(RecordBrowser& browser, QTableView& list, RecordChanges& changes);

    // A change was committed, by this program or by someone else, to the
    // records ids; empty when any may have changed.
    void noticeFrom(RecordChanges::Source source, const QList<qint64>& ids = {});
    // More records than this at once are cheaper to list again than to read by id.
    static constexpr int placedLimit = 20000;
    // Starts the refresh when it is due, else sets the timer for when it will be.
    void checkDue();

    // Tests pin time and pace.
    void setClock(Clock clock) { m_now = std::move(clock); }
    void setPacing(int gap, int settle) { m_pacer = RefreshPacer(gap, settle); }
    bool isWaiting() const { return m_pacer.isWanted(); }
    // The first retry after a failed read, doubled after each further failure
    // up to the last.
    static constexpr int firstRetryMilliseconds = 250;
    static constexpr int lastRetryMilliseconds = 2000;
    bool isRetrying() const { return m_retry.isActive(); }

private:
    void readFailed();
    void retry();

    RecordBrowser& m_browser;
    QPointer<QTableView> m_list;
    RefreshPacer m_pacer;
    QTimer m_timer;
    QElapsedTimer m_steady;
    Clock m_now;
    ChangedRecords m_touched = ChangedRecords::none();  // since the last refresh began
    QTimer m_retry;
    int m_retryMilliseconds = firstRetryMilliseconds;
};
