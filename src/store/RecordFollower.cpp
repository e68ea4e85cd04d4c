#include "store/RecordFollower.h"

#include <algorithm>

#include "store/RecordChanges.h"
#include "store/RecordStore.h"

RecordFollower::RecordFollower(RecordStore& db, QString columns, Enter enter)
    : m_db(db),
      m_select(QStringLiteral("select ") + columns + QStringLiteral(" from main_qvzt_com")),
      m_enter(std::move(enter))
{
    m_worker.setMaxThreadCount(1);
}

RecordFollower::~RecordFollower()
{
    QObject::disconnect(m_written);
    QObject::disconnect(m_noticed);
    QObject::disconnect(m_listening);
    m_burst.stop();
    m_retry.stop();
    m_worker.waitForDone();
}

void RecordFollower::start(std::function<void()> build)
{
    if (m_started || !m_db.isOpen())
        return;
    m_started = true;
    // Followed before the build reads, so no write falls between the two.
    RecordChanges& changes = m_db.changes();
    m_written = QObject::connect(&changes, &RecordChanges::written, [this](qint64 id) { noteWrite(id); });
    m_noticed = QObject::connect(&changes, &RecordChanges::noticed,
                                 [this](RecordChanges::Source, const QList<qint64>& ids) {
                                     if (ids.isEmpty())
                                         rescan();
                                     else
                                         noteChanged(ids);
                                 });
    m_listening = QObject::connect(&changes, &RecordChanges::listeningChanged, [this](bool listening) {
        if (listening)
            rescan();
    });
    changes.start();
    m_worker.start(std::move(build));
}

void RecordFollower::waitForWorker()
{
    // The reads under way, not retries on a server that stays full: a window
    // closing waits for this.
    m_retry.stop();
    m_worker.waitForDone();
    m_retry.resume();
    bool owed = m_rescanOwed.load();
    {
        QMutexLocker lock(&m_pendingLock);
        owed = owed || !m_pending.empty();
    }
    if (owed)
        retryLater();
}

void RecordFollower::noteChanged(const QList<qint64>& ids)
{
    for (const qint64 id : ids)
        noteWrite(id);
}

void RecordFollower::noteWrite(qint64 id)
{
    m_burst.note();
    {
        QMutexLocker lock(&m_pendingLock);
        m_pending.push_back(id);
    }
    if (!m_drainQueued.exchange(true))
        m_worker.start([this] {
            m_burst.waitForPause();
            drainPending();
        });
}

void RecordFollower::rescan()
{
    // A burst of notices asks many times; one walk after the last ask covers all.
    if (m_rescanQueued.exchange(true))
        return;
    m_worker.start([this] {
        m_rescanQueued.store(false);
        readEverything();
    });
}

void RecordFollower::readEverything()
{
    StoreRows rows = readAll();
    if (m_enter(rows)) {
        m_retry.succeeded();
        return;
    }
    // Which writes the failed read missed is not known: all is read again.
    m_rescanOwed.store(true);
    retryLater();
}

void RecordFollower::retryLater()
{
    if (!m_retry.ask())
        return;
    m_worker.start([this] {
        if (!m_retry.pause())
            return;
        if (m_rescanOwed.exchange(false))
            readEverything();
        drainPending();
    });
}

StoreRows RecordFollower::readAll(const QString& tail)
{
    return m_db.sideReads().query(tail.isEmpty() ? m_select : m_select + u' ' + tail);
}

void RecordFollower::drainPending()
{
    QMutexLocker drain(&m_drainLock);
    // Cleared before taking, so a write noted after the take queues another drain.
    m_drainQueued.store(false);
    std::vector<qint64> ids;
    {
        QMutexLocker lock(&m_pendingLock);
        ids.swap(m_pending);
    }
    if (ids.empty())
        return;
    std::vector<qint64> missed = readIds(std::move(ids));
    if (missed.empty()) {
        m_retry.succeeded();
        return;
    }
    {
        QMutexLocker lock(&m_pendingLock);
        m_pending.insert(m_pending.end(), missed.begin(), missed.end());
    }
    retryLater();
}

std::vector<qint64> RecordFollower::readIds(std::vector<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // An import writes ids one after another: one statement per run of them.
    std::vector<qint64> missed;
    size_t first = 0;
    while (first < ids.size()) {
        size_t last = first;
        while (last + 1 < ids.size() && ids[last + 1] == ids[last] + 1)
            ++last;
        StoreRows rows =
            m_db.sideReads().query(m_select + QStringLiteral(" where id>=? and id<=?"), {ids[first], ids[last]});
        if (!m_enter(rows))
            missed.insert(missed.end(), ids.begin() + qsizetype(first), ids.begin() + qsizetype(last) + 1);
        first = last + 1;
    }
    return missed;
}
