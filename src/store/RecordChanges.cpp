#include "store/RecordChanges.h"

#include "store/OwnConnections.h"
#include "store/PgChangeListener.h"
#include "store/StoreEngine.h"

RecordChanges::RecordChanges(std::shared_ptr<OwnConnections> own) : m_own(std::move(own)) {}

RecordChanges::~RecordChanges() = default;

void RecordChanges::start()
{
    if (m_started)
        return;
    m_started = true;
    if (m_engine)
        m_engine->watchChanges(*this);
}

bool RecordChanges::isListening() const
{
    return m_listener && m_listener->isListening();
}

RecordChanges::Source RecordChanges::sourceOf(int serverProcess) const
{
    return serverProcess != 0 && m_own->serves(serverProcess) ? Source::Self : Source::Other;
}

void RecordChanges::setEngine(StoreEngine* engine)
{
    if (engine == m_engine)
        return;
    stopListening();
    m_engine = engine;
    if (m_started && m_engine)
        m_engine->watchChanges(*this);
}

void RecordChanges::listenTo(const QString& connection)
{
    if (!m_listener) {
        m_listener = new PgChangeListener(connection, this);
        connect(m_listener, &PgChangeListener::touched, this, &RecordChanges::noticeFrom);
        connect(m_listener, &PgChangeListener::listeningChanged, this, &RecordChanges::listeningChanged);
        // A refused attempt is told as well: the listener was not listening
        // before it either, and says nothing else until it works.
        connect(m_listener, &PgChangeListener::attemptFailed, this, [this] { Q_EMIT listeningChanged(false); });
    }
    m_listener->start();
}

void RecordChanges::stopListening()
{
    if (!m_listener)
        return;
    m_listener->stop();
    delete m_listener;
    m_listener = nullptr;
}

void RecordChanges::noticeFrom(int serverProcess, const ChangedRecords& records)
{
    if (!records.everything && records.ids.isEmpty())
        return;
    // Asked at every notice: a reconnect or an import's connection changes
    // which processes are ours.
    Q_EMIT noticed(sourceOf(serverProcess), records.everything ? QList<qint64>() : records.ids);
}
