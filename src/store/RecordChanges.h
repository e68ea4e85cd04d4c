#pragma once

#include <QList>
#include <QObject>
#include <memory>

struct ChangedRecords;
class OwnConnections;
class PgChangeListener;
class StoreEngine;

// What the store tells of changed records, with the program's own writes told
// from everyone else's (as QSqlDriver's notifications carry SelfSource or
// OtherSource). The store hands out one for its whole life; it says nothing
// until start().
class RecordChanges final : public QObject {
    Q_OBJECT
public:
    enum class Source { Self, Other };
    Q_ENUM(Source)

    ~RecordChanges() override;

    // Starts telling, once; later calls do nothing. Call it on the thread that
    // runs the event loop: notices of the team's server are heard there.
    void start();
    bool isStarted() const { return m_started; }
    // True while the team's notices are being heard; false on the embedded file.
    bool isListening() const;
    // Who sent a notice that came from the team server's process serverProcess:
    // this program when that is one of its connections (the window's, an
    // import's) now, anyone else otherwise. 0, a gap in hearing, is Other.
    Source sourceOf(int serverProcess) const;

Q_SIGNALS:
    // A record this program added or changed, told inside the writing statement
    // on the writer's thread, for engines that see every row written (the
    // embedded file). Connect without a context object and only take note: the
    // row can be read once the statement is done. Deletes are not told.
    void written(qint64 id);
    // Records changed and were committed, by this program or by someone else;
    // ids are those changed as the notice names them (each once), empty when
    // any may have changed (too many, a bulk change, a gap in hearing). Told
    // on the thread that called start(), for engines that hear of commits (the
    // team's server); a gap in hearing is told as one Other change.
    void noticed(RecordChanges::Source source, const QList<qint64>& ids);
    // Also told false after each failed attempt to listen again (a full server
    // refuses the connection, say), until one works.
    void listeningChanged(bool listening);

private:
    friend class RecordStore;
    friend class SqliteEngine;
    friend class PgEngine;

    explicit RecordChanges(std::shared_ptr<OwnConnections> own);
    // The engine the store runs now; a started watch moves to it.
    void setEngine(StoreEngine* engine);
    // For the engines: a row written, and the team's notices heard over a
    // connection of their own to connection's server.
    void noteWritten(qint64 id) { Q_EMIT written(id); }
    void listenTo(const QString& connection);
    void stopListening();
    void noticeFrom(int serverProcess, const ChangedRecords& records);

    std::shared_ptr<OwnConnections> m_own;
    StoreEngine* m_engine = nullptr;
    PgChangeListener* m_listener = nullptr;
    bool m_started = false;
};
