#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "browser/RefreshPacer.h"
#include "store/ChangedRecords.h"

class PgChangeListener;
class QTableView;
class RecordBrowser;

// Keeps the record list current while colleagues write: a change notice from any
// other connection leads, paced by RefreshPacer, to the records it names being
// read and placed (RecordBrowser::applyTouched), or, for a notice that names
// none or too many, to a refresh that keeps the user's place
// (RecordBrowser::refreshKeepingPlace). Our own writes are told apart by the
// server process that sent the notice; their commands refresh the list as they
// always did.
class LiveRefresh final : public QObject {
    Q_OBJECT
public:
    // Whether a server process is one of the program's own connections (the
    // window's, an import's), asked at every notice since a reconnect changes them.
    using OwnPid = std::function<bool(int pid)>;
    using Clock = std::function<qint64()>;

    LiveRefresh(RecordBrowser& browser, QTableView& list, OwnPid ownPid, QObject* parent = nullptr);

    // The whole hookup: notices heard by listener refresh browser's list; starts the
    // listener. The object lives as long as the browser.
    static LiveRefresh* attach(RecordBrowser& browser, QTableView& list, PgChangeListener& listener, OwnPid ownPid);

    // A notice sent by the server process sender (0: changes may have been missed).
    void noticeFrom(int sender) { touchedBy(sender, ChangedRecords::all()); }
    // The same, naming the records it touched.
    void touchedBy(int sender, const ChangedRecords& records);
    // More records than this at once are cheaper to list again than to read by id.
    static constexpr int placedLimit = 20000;
    // Starts the refresh when it is due, else sets the timer for when it will be.
    void checkDue();

    // Tests pin time and pace.
    void setClock(Clock clock) { m_now = std::move(clock); }
    void setPacing(int gap, int settle) { m_pacer = RefreshPacer(gap, settle); }
    bool isWaiting() const { return m_pacer.isWanted(); }

private:
    RecordBrowser& m_browser;
    QPointer<QTableView> m_list;
    OwnPid m_ownPid;
    RefreshPacer m_pacer;
    QTimer m_timer;
    QElapsedTimer m_steady;
    Clock m_now;
    ChangedRecords m_touched = ChangedRecords::none();  // since the last refresh began
};
