#include "store/PgChangeListener.h"

#include <libpq-fe.h>

#include <QSocketNotifier>
#include <algorithm>
#include <utility>
#include <vector>

#include "store/TeamSchema.h"

PgChangeListener::PgChangeListener(const QString& connection, QObject* parent)
    : QObject(parent), m_connection(connection)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(retryMilliseconds);
    connect(&m_retry, &QTimer::timeout, this, &PgChangeListener::attempt);
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(attemptMilliseconds);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_state == State::Connecting) {
            PgWait::NextServers next = PgWait::afterCurrentServer(m_conn);
            if (!next.isEmpty())
                m_next = std::move(next);
        }
        drop();
    });
    m_heartbeat.setInterval(heartbeatMilliseconds);
    connect(&m_heartbeat, &QTimer::timeout, this, &PgChangeListener::beat);
}

void PgChangeListener::beat()
{
    if (m_state != State::Listening)
        return;
    // The last question still unanswered: the server is not there for us.
    if (!m_beatAnswered || !PQsendQuery(m_conn, "")) {
        drop();
        return;
    }
    m_beatAnswered = false;
    // The answer is read with the notices; flushed now, so a server that takes
    // nothing in is found as well.
    if (PQflush(m_conn) < 0)
        drop();
}

PgChangeListener::~PgChangeListener()
{
    stop();
}

void PgChangeListener::start()
{
    // Waiting counts as started: the retry timer makes the next attempt, so a second call opens no
    // second connection.
    if (m_state == State::Idle)
        attempt();
}

void PgChangeListener::stop()
{
    m_retry.stop();
    finishConnection();
    // Read before the state changes, so that listeners hear of the end only if they were told of
    // the start.
    const bool wasListening = m_state == State::Listening;
    m_state = State::Idle;
    if (wasListening)
        Q_EMIT listeningChanged(false);
}

void PgChangeListener::attempt()
{
    ++m_attempts;
    const QByteArray connection = m_connection.toUtf8();
    // The connection string comes first so what follows applies over it: a
    // listener that only ever reads must still find out when the link is dead.
    const char* const keywords[] = {"dbname",
                                    "fallback_application_name",
                                    "keepalives",
                                    "keepalives_idle",
                                    "keepalives_interval",
                                    "keepalives_count",
                                    nullptr};
    const char* const values[] = {connection.constData(), "tarsin-listener", "1", "5", "2", "3", nullptr};
    m_conn = m_next.isEmpty() ? PQconnectStartParams(keywords, values, 1) : PgWait::startWith(m_next);
    if (!m_conn || PQstatus(m_conn) == CONNECTION_BAD) {
        drop();
        return;
    }
    // Server notices (a shutdown's warning) would go to standard error; this
    // connection has nothing to tell anyone.
    PQsetNoticeProcessor(
        m_conn, [](void*, const char*) {}, nullptr);
    m_state = State::Connecting;
    m_deadline.start();
    // Before the first poll libpq wants the socket writable.
    watchSocket(true);
}

void PgChangeListener::continueConnecting()
{
    switch (PQconnectPoll(m_conn)) {
        case PGRES_POLLING_READING:
            watchSocket(false);
            break;
        case PGRES_POLLING_WRITING:
            watchSocket(true);
            break;
        case PGRES_POLLING_OK:
            subscribe();
            break;
        default:
            drop();
            break;
    }
}

void PgChangeListener::subscribe()
{
    // The channel is a fixed name of ours, never user text.
    const QByteArray listen = QByteArrayLiteral("LISTEN ") + TeamSchema::changeChannel;
    if (!PQsendQuery(m_conn, listen.constData())) {
        drop();
        return;
    }
    m_state = State::Subscribing;
    // The state is no longer Connecting, so the server's answer to LISTEN goes to readInput().
    watchSocket(false);
}

void PgChangeListener::readInput()
{
    if (!PQconsumeInput(m_conn)) {
        drop();  // the server is gone
        return;
    }
    while (!PQisBusy(m_conn)) {
        PGresult* result = PQgetResult(m_conn);
        if (!result)
            break;
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        if (PQresultStatus(result) == PGRES_EMPTY_QUERY)
            m_beatAnswered = true;
        PQclear(result);
        if (m_state == State::Subscribing && !ok) {
            drop();
            return;
        }
    }

    std::vector<std::pair<int, ChangedRecords>> senders;
    while (PGnotify* notice = PQnotifies(m_conn)) {
        if (qstrcmp(notice->relname, TeamSchema::changeChannel) == 0) {
            const ChangedRecords records = ChangedRecords::fromPayload(QByteArrayView(notice->extra));
            auto known = std::find_if(senders.begin(), senders.end(),
                                      [notice](const auto& sender) { return sender.first == notice->be_pid; });
            if (known == senders.end())
                senders.emplace_back(notice->be_pid, records);
            else
                known->second.add(records);
        }
        PQfreemem(notice);
    }
    if (PQstatus(m_conn) == CONNECTION_BAD) {
        drop();
        return;
    }

    if (m_state == State::Subscribing && !PQisBusy(m_conn)) {
        m_state = State::Listening;
        m_deadline.stop();
        m_beatAnswered = true;
        m_heartbeat.start();
        Q_EMIT listeningChanged(true);
        if (std::exchange(m_missed, false)) {
            Q_EMIT touched(0, ChangedRecords::all());
            Q_EMIT changed(0);
        }
    }
    for (const auto& [sender, records] : senders) {
        Q_EMIT touched(sender, records);
        Q_EMIT changed(sender);
    }
}

void PgChangeListener::watchSocket(bool forWriting)
{
    const int socket = PQsocket(m_conn);
    if (socket < 0) {
        drop();
        return;
    }
    // libpq may change sockets while it connects (another address, a retry without SSL).
    if (!m_reader || m_reader->socket() != socket) {
        unwatchSocket();
        m_reader = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        m_writer = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(m_reader, &QSocketNotifier::activated, this, [this] {
            if (m_state == State::Connecting)
                continueConnecting();
            else
                readInput();
        });
        connect(m_writer, &QSocketNotifier::activated, this, [this] {
            if (m_state == State::Connecting)
                continueConnecting();
        });
    }
    // A connected socket is nearly always writable, so a write notifier left on would fire without
    // pause.
    m_reader->setEnabled(!forWriting);
    m_writer->setEnabled(forWriting);
}

void PgChangeListener::unwatchSocket()
{
    // Disabled before libpq closes the socket; deleted later, as one of them may
    // be the sender of the signal being handled.
    for (QSocketNotifier** notifier : {&m_reader, &m_writer}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
}

void PgChangeListener::finishConnection()
{
    m_deadline.stop();
    m_heartbeat.stop();
    unwatchSocket();
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
}

void PgChangeListener::drop()
{
    finishConnection();
    const bool wasListening = m_state == State::Listening;
    m_state = State::Waiting;
    // Also set when the very first attempt fails, so the first success then reports a change as
    // well.
    m_missed = true;
    // Armed before the signals, so a slot that calls stop() cancels this retry too.
    m_retry.start();
    if (wasListening)
        Q_EMIT listeningChanged(false);
    Q_EMIT attemptFailed();
}
