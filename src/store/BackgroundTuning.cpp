#include "store/BackgroundTuning.h"

#include <QMutexLocker>

#include "common/ProcessHeap.h"
#include "store/DatabaseTuning.h"
#include "store/RecordStore.h"
#include "store/RecordWriteLock.h"

BackgroundTuning::BackgroundTuning(RecordStore& db, const QString& path, QObject* parent)
    : QObject(parent), m_db(db), m_path(path)
{
    m_worker.setMaxThreadCount(1);
}

BackgroundTuning::~BackgroundTuning()
{
    m_worker.waitForDone();
}

namespace {

// The highest id stands for the number of records without counting them all.
qint64 highestId(RecordStore& db)
{
    StoreRows rows = db.query(QStringLiteral("select max(id) from main_qvzt_com"));
    return rows.start() && rows.moveNext() ? rows.integerAt(0) : 0;
}

}  // namespace

void BackgroundTuning::start()
{
    if (!DatabaseTuning::lacksIndexes(m_db) || highestId(m_db) <= inlineRecords) {
        conclude();
        return;
    }
    m_worker.start([this] {
        {
            // Writers of this process wait for the build rather than meet its
            // locks: a write on the window's connection while that connection
            // reads could not even wait for them, and would fail at once.
            QMutexLocker writers(&RecordWriteLock::mutex());
            RecordStore own;
            if (own.open(m_path, false))
                DatabaseTuning::apply(own);
        }
        // The build's sort and page cache, freed by now, would stay with the
        // process in this worker's arena.
        ProcessHeap::releaseFreed();
        QMetaObject::invokeMethod(this, &BackgroundTuning::conclude, Qt::QueuedConnection);
    });
}

void BackgroundTuning::conclude()
{
    // With the index in place this is quick: it sets what the connection keeps
    // for itself, and retries a step the worker could not finish.
    DatabaseTuning::apply(m_db);
    m_done = true;
    Q_EMIT finished();
}
