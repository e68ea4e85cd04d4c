#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

class RecordStore;

// Copies the write-ahead log back into the database file once writes have
// paused, so that whenever the program is idle the file alone holds every
// committed record: a byte copy of it is then a whole backup. Lives on the UI
// thread; the copy after a save is a few pages, and an import copies its own
// log back when it ends.
class IdleCheckpoint : public QObject {
    Q_OBJECT

public:
    // A look every period: the log is copied back at the first look that finds
    // no write since the one before, so between one and two periods after the
    // last write.
    explicit IdleCheckpoint(RecordStore& db, QObject* parent = nullptr,
                            std::chrono::milliseconds period = std::chrono::seconds(1));

    // One look, as the timer takes it; true when it copied the log back.
    bool look();

private:
    static qint64 changesSoFar(RecordStore& db);

    RecordStore& m_db;
    QTimer m_timer;
    qint64 m_seenChanges = 0;
    bool m_pending = false;  // writes since the last copy that succeeded
};
