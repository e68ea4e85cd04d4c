#pragma once

#include <QElapsedTimer>
#include <QFuture>
#include <QSet>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <array>
#include <atomic>
#include <memory>

#include "browser/ListStatement.h"
#include "browser/ListedChanges.h"
#include "browser/ListedFlags.h"
#include "browser/ListedRecord.h"
#include "browser/RecordReader.h"
#include "browser/SortedPlacement.h"
#include "browser/ViewState.h"

class ListExport;
class Prompts;
class QAction;
class QDateEdit;
class QLabel;
class QTableView;
class QWidget;
class RecordListModel;
class RecordStore;

// The controls a list refresh writes or reads.
struct BrowserView {
    RecordListModel* model = nullptr;
    QLabel* leftStatus = nullptr;
    QLabel* rightStatus = nullptr;
    std::array<QAction*, 5> marks{};  // 所有信息, 已到岗, 未到岗, 已录用跟踪, 未录用跟踪
    QDateEdit* fromDate = nullptr;
    QDateEdit* toDate = nullptr;
    QWidget* dialogParent = nullptr;
};

// The list refresh: turns the view state into the record list, header arrows,
// status texts and check marks. Every refresh runs on a worker: it returns at once
// and the listed ids arrive in batches through queued calls. Never do two
// refreshes fill the list at once: a newer refresh supersedes a running one,
// whose remaining rows are dropped, and is started, with the view state then in
// force, when the running one has stopped; so the last command always wins.
class RecordBrowser final : public QObject {
    Q_OBJECT
public:
    RecordBrowser(RecordStore& db, Prompts& prompts, const BrowserView& view, QObject* parent = nullptr);
    ~RecordBrowser() override;

    ViewState& state() { return m_state; }
    const ViewState& state() const { return m_state; }

    void refreshInBackground();
    // The same refresh, handing every row it lists to listExport as well: the
    // export of the current view rides on it. A refresh still running is
    // superseded as usual; the request waits for the one that follows it.
    void refreshExporting(ListExport& listExport);
    // An export asked for whose refresh has not started yet.
    bool isExportWaiting() const { return m_exportRequest != nullptr; }
    // Stops the reading under way and waits for its workers, before what they
    // hand rows to (an export) goes; what they still queued is dropped with us.
    void stopReading();
    // The same: kept for callers written when some refreshes ran on the UI thread.
    void refreshNow() { refreshInBackground(); }
    // A command's refresh or a colleague's (see refreshKeepingPlace) is reading.
    bool isRefreshing() const { return m_running || m_liveRunning; }
    // The refresh for a write made elsewhere, under the same view state. The list
    // keeps its rows until the new ones are all read, swaps them in at once and
    // keeps the user's place in list (selection, current cell, top row; see
    // ListPlace), taken at the swap so scrolling meanwhile counts. It never
    // supersedes a running refresh but follows it; a command's refresh supersedes
    // it. One that fails leaves the list as it was, asks no question (the user
    // asked for nothing) and tells liveReadFailed: the list may now miss a
    // write, so the status bar's mark shows until a whole read works again.
    void refreshKeepingPlace(QTableView& list);

    // A colleague's writes to these records (the ids a change notice named),
    // placed in the list without reading it whole: only the records
    // themselves are read, on the worker, and the statistics line is counted
    // again from them. In default order a record's place follows from its id;
    // in a sorted view it is found by comparing the record with listed rows
    // (SortedPlacement), for at most SortedPlacement::recordLimit records.
    // Otherwise, and when that read fails, as refreshKeepingPlace. Ends with
    // touchedApplied or, when it turned into a refresh, with refreshFinished.
    void applyTouched(const QList<qint64>& ids, QTableView& list);
    // The list refresh after this program wrote to the records ids (a save, a
    // delete). While the team's change notices are heard they tell this list
    // every colleague's write, so placing ours as a colleague's leaves the
    // list, its order and the statistics line as the whole read would, for
    // what changed: that is done then. Otherwise (the embedded file, notices
    // not heard, the list behind after a failed live read, an export asked
    // for, the date pickers moved since the list was read) the list refresh
    // itself runs.
    void placeOwnWrites(const QList<qint64>& ids);

    // Whether the list has stopped following colleagues' writes (the team
    // server's change notices are not heard): the status bar's right part says
    // so after the statistics line until they are heard again.
    void setLiveInterrupted(bool interrupted);
    bool isLiveInterrupted() const { return m_liveInterrupted; }
    // A read for colleagues' writes failed and no whole read has worked since:
    // the list may miss a write. Shown as the same mark.
    bool isLiveBehind() const { return m_liveBehind; }
    // The mark shows: notices are not heard, or the list is behind.
    bool isLiveMarked() const { return m_liveInterrupted || m_liveBehind; }
    static QString liveInterruptedText() { return QStringLiteral("（实时刷新已中断）"); }
    // Colleagues' writes are followed (LiveRefresh), which tries a failed read
    // again: a command's refresh that fails then leaves the list marked as
    // behind too, and liveReadFailed brings it back once the server serves.
    void setFollowingColleagues(bool following) { m_followingColleagues = following; }

    // Only the entry given carries a check mark; -1 clears all five.
    void setStatusMark(int entry);
    // The exports (of the view, and of a selection) write MaskedNumber's form of
    // every telephone number; set before the export's refresh starts.
    void setExportMasked(bool masked) { m_exportMasked = masked; }
    bool exportMasked() const { return m_exportMasked; }
    // Team mode, an account that may only read: said after the statistics line.
    void setReadOnlyAccount(bool readOnly);
    static QString readOnlyAccountText() { return QStringLiteral("（只读账户）"); }

Q_SIGNALS:
    // Before every refresh reads its rows; each is followed by refreshFinished or,
    // when superseded, by the next refreshStarted.
    void refreshStarted();
    // After every refresh, failed ones included, once its rows are all in the list.
    void refreshFinished();
    void touchedApplied();
    // Nothing reads any more, after a read whose result was dropped too (a
    // colleague's write still being read when a command's refresh superseded it).
    void readingEnded();
    // A read for colleagues' writes failed (no connection, no free slot on the
    // server, no answer in time, a dropped socket): whoever follows the
    // colleagues tries again.
    void liveReadFailed();
    // isLiveMarked changed.
    void liveMarkChanged(bool marked);

private:
    ListStatement beginRefresh(bool keepPlace);
    void startBackground(bool keepPlace);
    void startKeepingPlace(const ListStatement& statement);
    void finishKeepingPlace(int generation, const ListStatement& statement, const RecordReader::Summary& summary,
                            QList<qint64>&& ids,
                            const QHash<int, QHash<qint64, ListedRecord>>& pages);
    void deliverBatch(int generation, QList<qint64>&& ids, const QHash<qint64, ListedRecord>& firstPage);
    void finishBackground(int generation, const RecordReader::Summary& summary, ListExport* listExport);
    void completeRefresh(const RecordReader::Summary& summary, ListExport* listExport);
    RecordReader::RowSink exportSink(ListExport* listExport);
    // What a worker found for a run of touched records: the records, and in a
    // sorted view their rows in the list it saw and their new places.
    struct Touched {
        QList<qint64> ids;
        QList<qint64> listed;  // the list the worker saw, shared with the model
        ListedChanges::Read read;
        QHash<qint64, int> listedRows;
        SortedPlacement::Result placement;
        bool own = false;
    };
    void placeTouched(QList<qint64> ids, bool own);
    void touchedFallBack(bool own);
    static Touched findTouched(RecordStore& db, const ListStatement& statement, bool sorted, Touched touched);
    void finishTouched(int generation, Touched touched);
    void finishSorted(const Touched& touched);
    // The records placed lately, and the listed rows their places were found
    // against: a notice for one of those may be of a change made just before
    // it was compared, so the records placed against it are placed again.
    struct Compared {
        qint64 at = 0;
        QSet<qint64> rows;
        QList<qint64> placed;
    };
    void addDependents(QList<qint64>& ids);
    void showStatistics();
    void showStatistics(const QString& line);
    void setLiveBehind(bool behind);
    // One of the mark's two reasons (m_liveInterrupted, m_liveBehind) holds or not.
    void setLiveReason(bool& reason, bool holds);

    RecordStore& m_db;
    Prompts& m_prompts;
    BrowserView m_view;
    ViewState m_state;
    ListExport* m_exportRequest = nullptr;  // for the next refresh that reads the whole list

    void startPending();

    // Commands' refreshes read through m_db on m_pool; colleagues' writes are
    // read through m_db.sideReads() on m_livePool, so a command's refresh
    // starts while one of those still reads.
    QThreadPool m_pool;
    QFuture<void> m_worker;
    std::shared_ptr<std::atomic_bool> m_cancel;
    QThreadPool m_livePool;
    QFuture<void> m_liveWorker;
    std::shared_ptr<std::atomic_bool> m_liveCancel;
    int m_generation = 0;
    bool m_running = false;
    bool m_liveRunning = false;
    bool m_pending = false;
    bool m_pendingKeepsPlace = false;  // every request the pending refresh stands for keeps the place
    QPointer<QTableView> m_placeList;
    // The statement the rows listed now were read with (sql and bound values).
    QString m_listedSql;
    QVariantList m_listedParams;
    QList<qint64> m_waitingOwn;  // our writes to place once the running read ends
    QList<Compared> m_compared;
    QElapsedTimer m_clock;
    ListedFlags m_flags;  // of the rows listed, for the statistics line
    QString m_statistics;  // the right part's text without the mark below
    bool m_liveInterrupted = false;
    bool m_exportMasked = false;
    bool m_readOnlyAccount = false;
    bool m_liveBehind = false;
    bool m_followingColleagues = false;
};
