#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

class RecordStore;

// Tunes the open database file (DatabaseTuning) without holding the caller's
// thread long: a file of records that lacks the tuning's indexes has them built on
// a worker over a connection of its own, since that reads every record (about a
// second at a million); the window answers meanwhile and its reads go on. The
// open connection's own settings follow on the caller's thread once the index is
// there. A file that has it, or holds few records, is tuned at once.
class BackgroundTuning final : public QObject {
    Q_OBJECT
public:
    // Up to this many records the index takes a few milliseconds: the file is
    // tuned before start() returns, so it is in its final state before the
    // window shows and no other program reading it meets the build's locks.
    static constexpr qint64 inlineRecords = 20000;

    // path: the file db has open.
    BackgroundTuning(RecordStore& db, const QString& path, QObject* parent = nullptr);
    // Waits for a build under way.
    ~BackgroundTuning() override;

    void start();
    bool isDone() const { return m_done; }

Q_SIGNALS:
    // The tuning is over, on the thread that called start(); also when a step failed.
    void finished();

private:
    void conclude();

    RecordStore& m_db;
    QString m_path;
    QThreadPool m_worker;
    bool m_done = false;
};
