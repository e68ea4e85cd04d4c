#include "browser/RecordBrowser.h"

#include "store/RecordChanges.h"
#include "store/RecordStore.h"

#include <QAction>
#include <QDateEdit>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QtConcurrent>

#include "browser/ListExport.h"
#include "browser/ListPlace.h"
#include "browser/LiveRefresh.h"
#include "records/MaskedRecord.h"
#include "browser/RecordListModel.h"
#include "browser/RecordPages.h"
#include "common/Prompts.h"

namespace {

// From the bottom up, runs of neighbouring rows at once: an import's thousands
// of records at the top move the list once, not once each.
void removeRows(RecordListModel& model, QList<int> rows)
{
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype end = i + 1;
        while (end < rows.size() && rows.at(end) == rows.at(end - 1) - 1)
            ++end;
        model.removeListed(rows.at(end - 1), int(end - i));
        i = end;
    }
}

}  // namespace

RecordBrowser::RecordBrowser(RecordStore& db, Prompts& prompts, const BrowserView& view, QObject* parent)
    : QObject(parent), m_db(db), m_prompts(prompts), m_view(view)
{
    m_pool.setMaxThreadCount(1);
    m_livePool.setMaxThreadCount(1);
    m_clock.start();
    // Until the first refresh the right part keeps what the window put there.
    if (m_view.rightStatus)
        m_statistics = m_view.rightStatus->text();
}

RecordBrowser::~RecordBrowser()
{
    stopReading();
}

void RecordBrowser::stopReading()
{
    // The worker reads through the database object the program closes after us.
    for (const auto& cancel : {m_cancel, m_liveCancel}) {
        if (cancel)
            cancel->store(true);
    }
    m_worker.waitForFinished();
    m_liveWorker.waitForFinished();
    m_pool.waitForDone();
    m_livePool.waitForDone();
}

// An entry outside the range, such as -1, leaves every mark unchecked.
void RecordBrowser::setStatusMark(int entry)
{
    for (int i = 0; i < int(m_view.marks.size()); ++i) {
        if (m_view.marks[size_t(i)])
            m_view.marks[size_t(i)]->setChecked(i == entry);
    }
}

ListStatement RecordBrowser::beginRefresh(bool keepPlace)
{
    ++m_generation;
    m_pending = false;
    // A running worker is superseded: stop it and drop its rows.
    for (const auto& cancel : {m_cancel, m_liveCancel}) {
        if (cancel)
            cancel->store(true);
    }

    const QDate from = m_view.fromDate ? m_view.fromDate->date() : QDate();
    const QDate to = m_view.toDate ? m_view.toDate->date() : QDate();
    ListStatement statement = ListStatements::build(m_state, from, to, m_db.dialect());

    if (!keepPlace) {
        m_view.model->clear();
        m_listedSql = statement.sql;
        m_listedParams = statement.params;
        m_compared.clear();
    }
    if (statement.headerTitles) {
        for (int c = 1; c < RecordColumns::Count; ++c)
            m_view.model->setHeaderTitle(c, (*statement.headerTitles)[size_t(c)]);
    }
    if (statement.clearMarks)
        setStatusMark(-1);
    if (statement.leftStatus)
        m_view.leftStatus->setText(*statement.leftStatus);
    if (statement.clearRightStatus && !keepPlace)
        showStatistics(QString());
    return statement;
}

RecordReader::RowSink RecordBrowser::exportSink(ListExport* listExport)
{
    if (!listExport)
        return {};
    if (m_exportMasked)
        return [listExport](const StoredRecord& record) {
            QByteArray scratch;
            listExport->collect(maskedRecord(record, scratch));
        };
    return [listExport](const StoredRecord& record) { listExport->collect(record); };
}

void RecordBrowser::refreshExporting(ListExport& listExport)
{
    m_exportRequest = &listExport;
    refreshInBackground();
}

void RecordBrowser::refreshInBackground()
{
    // A colleague's write still being read is superseded at once (beginRefresh
    // cancels it and its result is dropped): the command reads on its own road.
    if (m_running) {
        m_pending = true;
        // A command's refresh overrides a pending one that would have kept the place.
        m_pendingKeepsPlace = false;
        ++m_generation;  // what the running walk still sends is dropped at once
        if (m_cancel)
            m_cancel->store(true);
        return;
    }
    startBackground(false);
}

void RecordBrowser::refreshKeepingPlace(QTableView& list)
{
    m_placeList = &list;
    if (isRefreshing()) {
        // The running refresh may have read before the write: one more follows it.
        if (!m_pending) {
            // Set only when nothing is pending, so that a command's waiting refresh is not turned
            // into one that keeps the place.
            m_pending = true;
            m_pendingKeepsPlace = true;
        }
        return;
    }
    startBackground(true);
}

void RecordBrowser::startBackground(bool keepPlace)
{
    Q_EMIT refreshStarted();
    const ListStatement statement = beginRefresh(keepPlace);
    if (keepPlace) {
        startKeepingPlace(statement);
        return;
    }
    ListExport* const listExport = std::exchange(m_exportRequest, nullptr);
    const int generation = m_generation;
    auto cancel = std::make_shared<std::atomic_bool>(false);
    m_cancel = cancel;
    m_running = true;
    RecordReader::RowSink rowSink = exportSink(listExport);
    if (listExport)
        listExport->begin();

    m_worker = QtConcurrent::run(&m_pool, [this, statement, generation, cancel, rowSink, listExport] {
        bool first = true;
        const RecordReader::Summary summary = RecordReader::read(
            m_db, statement,
            [this, generation, &first](QList<qint64>&& batch) {
                // The first screenful's texts come with the first ids, read here
                // while this worker has the database anyway.
                QHash<qint64, ListedRecord> firstPage;
                if (std::exchange(first, false))
                    RecordPages::readCells(m_db, batch.constData(), int(batch.size()), firstPage);
                QMetaObject::invokeMethod(
                    this,
                    [this, generation, rows = std::move(batch), firstPage]() mutable {
                        deliverBatch(generation, std::move(rows), firstPage);
                    },
                    Qt::QueuedConnection);
            },
            rowSink, cancel.get());
        if (listExport)
            listExport->conclude(summary.opened && !summary.cancelled);
        QMetaObject::invokeMethod(
            this, [this, generation, summary, listExport] { finishBackground(generation, summary, listExport); },
            Qt::QueuedConnection);
    });
}

void RecordBrowser::deliverBatch(int generation, QList<qint64>&& ids, const QHash<qint64, ListedRecord>& firstPage)
{
    // Rows of a superseded refresh never join the rows of the current one.
    if (generation != m_generation)
        return;
    // Must be asked before the ids go in: the texts belong to the first batch, which starts at row
    // 0 and so on page 0.
    const bool first = m_view.model->rowCount() == 0;
    m_view.model->appendIds(std::move(ids));
    if (first && !firstPage.isEmpty())
        m_view.model->addPage(0, firstPage);
}

void RecordBrowser::finishBackground(int generation, const RecordReader::Summary& summary, ListExport* listExport)
{
    m_running = false;
    if (generation == m_generation && !summary.cancelled)
        completeRefresh(summary, listExport);
    else if (listExport)
        listExport->finish(false);
    startPending();
}

void RecordBrowser::completeRefresh(const RecordReader::Summary& summary, ListExport* listExport)
{
    if (!summary.opened) {
        // A walk that failed midway leaves no partial list behind, and no
        // list to place a colleague's write in: the next one reads it whole.
        m_view.model->clear();
        m_listedSql.clear();
        // The emptied list is not the table: marked, and read again once the
        // server serves (a full server, a lost connection), with no more
        // writes needed to ask for it.
        if (m_followingColleagues)
            setLiveBehind(true);
        m_prompts.error(m_view.dialogParent, QStringLiteral("提示"), QStringLiteral("记录集没打开！"));
    } else {
        m_flags.adopt(std::move(*summary.arrivedIds), std::move(*summary.trackedIds));
        showStatistics(ListStatements::statisticsLine(summary.total, summary.arrived, summary.tracked));
        // Read whole: whatever a failed live read missed is in it.
        setLiveBehind(false);
    }
    if (listExport)
        listExport->finish(summary.opened);
    if (!summary.opened && m_followingColleagues)
        Q_EMIT liveReadFailed();
    Q_EMIT refreshFinished();
}

void RecordBrowser::startKeepingPlace(const ListStatement& statement)
{
    const int generation = m_generation;
    auto cancel = std::make_shared<std::atomic_bool>(false);
    m_liveCancel = cancel;
    m_liveRunning = true;
    // Where the top will most likely be after the swap: its texts are read with
    // the ids, so the swapped list shows them at once.
    const ListPlace anchor = m_placeList ? ListPlace::capture(*m_placeList, *m_view.model, false) : ListPlace();
    const qint64 topId = anchor.topId();
    const int topRow = qMax(0, anchor.topRow());
    const int visible = anchor.topRow() < 0 ? RecordPages::pageRows : anchor.visibleRows();

    RecordStore& reads = m_db.sideReads();
    m_liveWorker = QtConcurrent::run(&m_livePool, [this, &reads, statement, generation, cancel, topId, topRow,
                                                   visible] {
        QList<qint64> ids;
        const RecordReader::Summary summary = RecordReader::read(
            reads, statement, [&ids](QList<qint64>&& batch) { ids.append(std::move(batch)); }, {}, cancel.get());
        QHash<int, QHash<qint64, ListedRecord>> pages;
        if (summary.opened && !summary.cancelled && !ids.isEmpty()) {
            const int count = int(ids.size());
            int top = topId != 0 ? int(ids.indexOf(topId)) : -1;
            if (top < 0)
                top = qMin(topRow, count - 1);
            const int bottom = qMin(count - 1, top + qMax(1, visible) - 1);
            for (int page = top / RecordPages::pageRows; page <= bottom / RecordPages::pageRows; ++page) {
                const int first = page * RecordPages::pageRows;
                RecordPages::readCells(reads, ids.constData() + first, qMin(RecordPages::pageRows, count - first),
                                       pages[page]);
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, generation, statement, summary, rows = std::move(ids), pages]() mutable {
                finishKeepingPlace(generation, statement, summary, std::move(rows), pages);
            },
            Qt::QueuedConnection);
    });
}

void RecordBrowser::finishKeepingPlace(int generation, const ListStatement& statement,
                                       const RecordReader::Summary& summary, QList<qint64>&& ids,
                                       const QHash<int, QHash<qint64, ListedRecord>>& pages)
{
    m_liveRunning = false;
    if (generation == m_generation && !summary.cancelled) {
        if (summary.opened) {
            // Taken now, not when the refresh began: the user may have scrolled or
            // selected while it read, and that is the place to keep.
            const ListPlace place = m_placeList ? ListPlace::capture(*m_placeList, *m_view.model) : ListPlace();
            m_view.model->replaceIds(std::move(ids));
            m_listedSql = statement.sql;
            m_listedParams = statement.params;
            m_compared.clear();
            for (auto page = pages.cbegin(); page != pages.cend(); ++page)
                m_view.model->addPage(page.key(), page.value());
            if (m_placeList)
                place.restore(*m_placeList, *m_view.model);
            m_flags.adopt(std::move(*summary.arrivedIds), std::move(*summary.trackedIds));
            showStatistics(ListStatements::statisticsLine(summary.total, summary.arrived, summary.tracked));
            setLiveBehind(false);
        } else {
            // The write that asked for it is not in the list: said, and tried again.
            setLiveBehind(true);
            Q_EMIT liveReadFailed();
        }
        Q_EMIT refreshFinished();
    }
    startPending();
}

void RecordBrowser::startPending()
{
    if (m_pending && !isRefreshing())
        startBackground(m_pendingKeepsPlace);
    if (!m_waitingOwn.isEmpty() && !isRefreshing())
        placeOwnWrites(std::exchange(m_waitingOwn, {}));
    if (!isRefreshing())
        Q_EMIT readingEnded();
}

void RecordBrowser::applyTouched(const QList<qint64>& ids, QTableView& list)
{
    m_placeList = &list;
    placeTouched(ids, false);
}

void RecordBrowser::placeOwnWrites(const QList<qint64>& ids)
{
    // More at once (a big selection deleted) are cheaper to list again.
    // A list behind (a live read failed) catches up by the whole read, too.
    if (ids.isEmpty() || ids.size() > LiveRefresh::placedLimit || !m_db.changes().isListening() ||
        isLiveMarked() || m_exportRequest) {
        refreshNow();
        return;
    }
    placeTouched(ids, true);
}

void RecordBrowser::touchedFallBack(bool own)
{
    if (own)
        refreshInBackground();
    else if (m_placeList)
        startBackground(true);
}

void RecordBrowser::addDependents(QList<qint64>& ids)
{
    const qint64 now = m_clock.isValid() ? m_clock.elapsed() : 0;
    // A notice comes within moments of its change; older comparisons are safe.
    m_compared.removeIf([now](const Compared& compared) { return now - compared.at > 10000; });
    for (const Compared& compared : std::as_const(m_compared)) {
        const bool touched = std::any_of(ids.cbegin(), ids.cend(), [&](qint64 id) { return compared.rows.contains(id); });
        if (!touched)
            continue;
        for (const qint64 placed : compared.placed) {
            if (!ids.contains(placed))
                ids.append(placed);
        }
    }
}

void RecordBrowser::placeTouched(QList<qint64> ids, bool own)
{
    if (isRefreshing()) {
        // The running read may have read before the write.
        if (own) {
            for (const qint64 id : std::as_const(ids)) {
                if (!m_waitingOwn.contains(id))
                    m_waitingOwn.append(id);
            }
        } else if (m_placeList) {
            refreshKeepingPlace(*m_placeList);
        }
        return;
    }
    const QDate from = m_view.fromDate ? m_view.fromDate->date() : QDate();
    const QDate to = m_view.toDate ? m_view.toDate->date() : QDate();
    const ListStatement statement = ListStatements::build(m_state, from, to, m_db.dialect());
    // Dates picked since the list was read name other rows: a whole read shows those.
    if (statement.sql != m_listedSql || statement.params != m_listedParams) {
        touchedFallBack(own);
        return;
    }
    const bool sorted = !ListedChanges::defaultOrder(m_state);
    if (sorted)
        addDependents(ids);
    const int generation = m_generation;
    m_liveRunning = true;
    Touched touched;
    touched.ids = ids;
    touched.listed = m_view.model->ids();
    touched.own = own;
    // Our own write is placed through the connection that made it, which is open.
    RecordStore& reads = own ? m_db : m_db.sideReads();
    // The list's ids are shared with the worker, not copied; they are let go
    // before the list changes (finishTouched), so it is not copied then either.
    m_liveWorker = QtConcurrent::run(&m_livePool, [this, &reads, statement, generation, sorted,
                                                   touched = std::move(touched)]() mutable {
        Touched found = findTouched(reads, statement, sorted, std::move(touched));
        QMetaObject::invokeMethod(
            this,
            [this, generation, found = std::move(found)]() mutable { finishTouched(generation, std::move(found)); },
            Qt::QueuedConnection);
    });
}

RecordBrowser::Touched RecordBrowser::findTouched(RecordStore& db, const ListStatement& statement, bool sorted,
                                                  Touched touched)
{
    touched.read = ListedChanges::read(db, statement, touched.ids);
    if (!sorted || !touched.read.ok || touched.read.listed.size() > SortedPlacement::recordLimit)
        return touched;
    // Where each touched record is listed now, in one pass over the list.
    const QSet<qint64> wanted(touched.ids.cbegin(), touched.ids.cend());
    std::vector<int> rows;
    for (qsizetype row = 0; row < touched.listed.size() && rows.size() < size_t(wanted.size()); ++row) {
        if (wanted.contains(touched.listed.at(row))) {
            touched.listedRows.insert(touched.listed.at(row), int(row));
            rows.push_back(int(row));
        }
    }
    QList<qint64> inView;
    for (const ListedChanges::Listed& record : std::as_const(touched.read.listed))
        inView.append(record.id);
    touched.placement = SortedPlacement::place(db, statement.ranking,
                                               SortedPlacement::Others(touched.listed, std::move(rows)), inView);
    return touched;
}

void RecordBrowser::finishTouched(int generation, Touched touched)
{
    m_liveRunning = false;
    // A command's refresh asked for meanwhile reads everything anyway.
    if (generation != m_generation) {
        startPending();
        return;
    }
    const ListedChanges::Read& read = touched.read;
    const bool defaultOrder = ListedChanges::defaultOrder(m_state);
    // The list the places were found in is the list now: nothing else changes it.
    const bool sameList = m_view.model->ids().constData() == touched.listed.constData() &&
                          m_view.model->rowCount() == touched.listed.size();
    touched.listed = QList<qint64>();
    if (!defaultOrder) {
        if (!read.ok || !touched.placement.ok || !sameList) {
            touchedFallBack(touched.own);
            return;
        }
        finishSorted(touched);
        return;
    }
    const ListedChanges::Plan plan = ListedChanges::plan(m_view.model->ids(), defaultOrder, touched.ids, read);
    if (plan.readAgain) {
        touchedFallBack(touched.own);
        return;
    }
    RecordListModel& model = *m_view.model;
    // Runs of neighbouring rows go out and in together: an import's thousands of
    // new records at the top move the list once, not once each.
    QList<int> gone;
    for (const qint64 id : plan.removed) {
        const int row = ListedChanges::rowOf(model.ids(), defaultOrder, id);
        if (row >= 0)
            gone.append(row);
    }
    removeRows(model, std::move(gone));
    QList<qint64> added = plan.inserted;
    std::sort(added.begin(), added.end(), std::greater<qint64>());
    QList<QPair<int, QList<qint64>>> runs;  // row in the list before any went in, and its ids
    for (const qint64 id : added) {
        const int row = ListedChanges::placeInDefaultOrder(model.ids(), id);
        if (runs.isEmpty() || runs.last().first != row)
            runs.append(qMakePair(row, QList<qint64>()));
        runs.last().second.append(id);
    }
    // From the bottom up, so the rows above keep their numbers.
    for (auto run = runs.crbegin(); run != runs.crend(); ++run)
        model.insertListed(run->first, run->second);
    std::vector<ListedFlags::Flags> flags;
    for (const qint64 id : plan.removed)
        flags.push_back({id, false, false});
    for (const ListedChanges::Listed& record : read.listed)
        flags.push_back({record.id, record.arrived, record.tracked});
    m_flags.set(flags);
    model.keepCells(read.cells);
    showStatistics();
    Q_EMIT touchedApplied();
    startPending();
}

void RecordBrowser::finishSorted(const Touched& touched)
{
    RecordListModel& model = *m_view.model;
    const QList<QPair<qint64, int>>& places = touched.placement.places;
    // Rows of touched records before a row: what its place among the others is.
    std::vector<int> touchedRows;
    for (const int row : touched.listedRows)
        touchedRows.push_back(row);
    std::sort(touchedRows.begin(), touchedRows.end());
    auto placeAmongOthers = [&touchedRows](int row) {
        return row - int(std::lower_bound(touchedRows.begin(), touchedRows.end(), row) - touchedRows.begin());
    };
    // A listed record stays where it is when its place among the others is
    // the same and no other listed one is placed there: rows come and go
    // around it, and its selection stays.
    QHash<int, int> listedAt;  // place among the others -> listed touched records there, old or new
    for (const auto& [id, place] : places) {
        if (touched.listedRows.contains(id)) {
            ++listedAt[place];
            const int old = placeAmongOthers(touched.listedRows.value(id));
            if (old != place)
                ++listedAt[old];
        }
    }
    QSet<qint64> staying;
    for (const auto& [id, place] : places) {
        const auto row = touched.listedRows.constFind(id);
        if (row != touched.listedRows.cend() && placeAmongOthers(*row) == place && listedAt.value(place) == 1)
            staying.insert(id);
    }

    // Out: records no longer in the view and those that move, from the bottom
    // up; the moving ones' selection goes with them.
    QItemSelectionModel* selection = m_placeList ? m_placeList->selectionModel() : nullptr;
    QSet<qint64> wasSelected;
    qint64 currentId = 0;
    int currentColumn = 0;
    if (selection && selection->currentIndex().isValid()) {
        currentId = model.idAt(selection->currentIndex().row());
        currentColumn = selection->currentIndex().column();
    }
    QList<int> out;
    for (auto row = touched.listedRows.cbegin(); row != touched.listedRows.cend(); ++row) {
        if (staying.contains(row.key()))
            continue;
        out.append(row.value());
        if (selection && selection->isRowSelected(row.value(), {}))
            wasSelected.insert(row.key());
    }
    removeRows(model, std::move(out));
    // In: the j-th placed record is row place + j of the new list; everything
    // before it there is in the list by the time it goes in.
    QList<QPair<int, QList<qint64>>> runs;
    for (qsizetype j = 0; j < places.size(); ++j) {
        const qint64 id = places.at(j).first;
        if (staying.contains(id))
            continue;
        const int row = places.at(j).second + int(j);
        if (runs.isEmpty() || runs.last().first + runs.last().second.size() != row)
            runs.append(qMakePair(row, QList<qint64>()));
        runs.last().second.append(id);
    }
    for (const auto& run : std::as_const(runs))
        model.insertListed(run.first, run.second);
    if (selection) {
        for (const auto& run : std::as_const(runs)) {
            for (qsizetype i = 0; i < run.second.size(); ++i) {
                const int row = run.first + int(i);
                if (wasSelected.contains(run.second.at(i)))
                    selection->select(model.index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
                if (run.second.at(i) == currentId)
                    selection->setCurrentIndex(model.index(row, currentColumn), QItemSelectionModel::NoUpdate);
            }
        }
    }

    Compared compared;
    compared.at = m_clock.elapsed();
    compared.rows = touched.placement.compared;
    for (const auto& place : places)
        compared.placed.append(place.first);
    if (!compared.rows.isEmpty())
        m_compared.append(std::move(compared));

    std::vector<ListedFlags::Flags> flags;
    for (const qint64 id : touched.ids)
        flags.push_back({id, false, false});
    for (const ListedChanges::Listed& record : touched.read.listed)
        flags.push_back({record.id, record.arrived, record.tracked});
    m_flags.set(flags);
    model.keepCells(touched.read.cells);
    showStatistics();
    Q_EMIT touchedApplied();
    startPending();
}

void RecordBrowser::showStatistics()
{
    showStatistics(ListStatements::statisticsLine(m_view.model->rowCount(), m_flags.arrived(), m_flags.tracked()));
}

void RecordBrowser::showStatistics(const QString& line)
{
    m_statistics = line;
    QString shown = line;
    if (m_readOnlyAccount)
        shown += readOnlyAccountText();
    if (isLiveMarked())
        shown += liveInterruptedText();
    m_view.rightStatus->setText(shown);
}

void RecordBrowser::setReadOnlyAccount(bool readOnly)
{
    if (m_readOnlyAccount == readOnly)
        return;
    m_readOnlyAccount = readOnly;
    showStatistics(m_statistics);
}

void RecordBrowser::setLiveInterrupted(bool interrupted)
{
    setLiveReason(m_liveInterrupted, interrupted);
}

void RecordBrowser::setLiveBehind(bool behind)
{
    setLiveReason(m_liveBehind, behind);
}

void RecordBrowser::setLiveReason(bool& reason, bool holds)
{
    if (reason == holds)
        return;
    const bool wasMarked = isLiveMarked();
    reason = holds;
    showStatistics(m_statistics);
    if (wasMarked != isLiveMarked())
        Q_EMIT liveMarkChanged(isLiveMarked());
}
