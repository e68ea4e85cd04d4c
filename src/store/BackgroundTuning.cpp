#include "store/BackgroundTuning.h"

#include "store/DatabaseTuning.h"
#include "store/RecordStore.h"

BackgroundTuning::BackgroundTuning(RecordStore& db, const QString& path, QObject* parent)
    : QObject(parent), m_db(db), m_path(path)
{
    m_worker.setMaxThreadCount(1);
}

BackgroundTuning::~BackgroundTuning()
{
    m_worker.waitForDone();
}

void BackgroundTuning::start()
{
    if (!DatabaseTuning::lacksApplicantIndex(m_db)) {
        conclude();
        return;
    }
    m_worker.start([this] {
        {
            RecordStore own;
            if (own.open(m_path, false))
                DatabaseTuning::apply(own);
        }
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
