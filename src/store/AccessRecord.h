#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QThreadPool>

class RecordStore;

// The record of data taken out: every export, print, backup and every look at
// a masked number leaves an entry saying who (the operating system's user on
// the embedded file, the login role on the team's server), when (the server's
// clock in team mode), by which command and how many records: never a personal
// value. On the file a table beside the records, made at the first entry; on
// the server a table that every role adds to through a function alone and
// only the administrators read.
class AccessRecord {
public:
    struct Entry {
        QDateTime at;
        QString who;
        QString command;
        qint64 records = 0;
    };

    explicit AccessRecord(RecordStore& db);
    ~AccessRecord();
    AccessRecord(const AccessRecord&) = delete;
    AccessRecord& operator=(const AccessRecord&) = delete;

    // Adds an entry on a worker of its own, one after another: the command
    // that took the data out has already succeeded and never waits for it,
    // nor fails when the entry cannot be written. While another program holds
    // the embedded file's write lock the entry is tried again for a while.
    void add(const QString& command, qint64 records);
    // The same for a command that took every record (a backup): the worker
    // counts them first.
    void addWholeStore(const QString& command);
    // Waits until every entry added before is written or has failed.
    void waitForDone();
    // Entries whose write failed since the store was made.
    int failedCount() const { return m_failed.loadRelaxed(); }

    // The same, on the calling thread: true when the entry was kept.
    static bool write(RecordStore& db, const QString& command, qint64 records);
    // Every entry, newest first, on the calling thread. ok (when given) is false
    // when they could not be read: refused to a non-administrator on the
    // server, say. A file without entries yet has none.
    static QList<Entry> read(RecordStore& db, bool* ok = nullptr);

private:
    void keep(const QString& command, qint64 records);

    RecordStore& m_db;
    QThreadPool m_pool;
    QAtomicInt m_failed;
};
