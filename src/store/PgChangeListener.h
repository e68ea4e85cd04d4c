#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include "store/ChangedRecords.h"
#include "store/PgWait.h"

struct pg_conn;
class QSocketNotifier;

// Hears the team database announce changed records (LISTEN on the change
// channel) over a connection of its own, so notices arrive while the program's
// own connection runs a long statement. It never waits on the thread it lives
// on: the connection is made step by step as its socket becomes ready, and
// notices are read as they arrive. A lost connection is tried again about once a
// second; notices sent meanwhile are lost, so the first success after a failure
// reports one change of unknown origin. The connection string is never logged or
// shown: it may hold a password.
class PgChangeListener final : public QObject {
    Q_OBJECT
public:
    explicit PgChangeListener(const QString& connection, QObject* parent = nullptr);
    ~PgChangeListener() override;

    // Starts connecting and returns at once; listeningChanged tells the outcome.
    void start();
    void stop();
    bool isListening() const { return m_state == State::Listening; }
    // Connection attempts so far, successful or not.
    int attempts() const { return m_attempts; }

    static constexpr int retryMilliseconds = 1000;
    // While listening, the server is asked for an empty answer this often: a
    // server that stopped (or a machine that hangs) sends no notices either,
    // and without the question the listener would wait on it for good while
    // colleagues' writes go unheard.
    static constexpr int heartbeatMilliseconds = 3000;
    // One attempt that hangs (a server that never answers) is given up after this.
    static constexpr int attemptMilliseconds = 10000;

Q_SIGNALS:
    // Records changed. senderPid is the writer's server process, 0 when changes
    // may have been missed while there was no connection. Notices read together
    // give one signal per writer, so a burst does not give one per row.
    void changed(int senderPid);
    // The same notices with the records they name, sent just before changed():
    // one signal per writer, its notices' ids together.
    void touched(int senderPid, const ChangedRecords& records);
    void listeningChanged(bool listening);
    // An attempt to connect and listen failed, or the connection was lost; the
    // listener tries again (a full server refuses it, say).
    void attemptFailed();

private:
    enum class State { Idle, Connecting, Subscribing, Listening, Waiting };

    void attempt();
    void continueConnecting();
    void subscribe();
    void readInput();
    void watchSocket(bool forWriting);
    void unwatchSocket();
    void drop();
    void finishConnection();
    void beat();

    QString m_connection;
    pg_conn* m_conn = nullptr;
    QSocketNotifier* m_reader = nullptr;
    QSocketNotifier* m_writer = nullptr;
    QTimer m_retry;
    QTimer m_deadline;
    QTimer m_heartbeat;
    bool m_beatAnswered = true;  // the last heartbeat's answer came
    // After an attempt that hung on one server of a list, the next begins
    // with the server after it.
    PgWait::NextServers m_next;
    State m_state = State::Idle;
    int m_attempts = 0;
    bool m_missed = false;  // a failure since the last success: notices may be lost
};
