#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Writes the team's records into a new embedded database file, the same kind of
// file the program makes beside itself (page size 1024, UTF-8, the one table),
// so any backup opens without a server. The rows come from one snapshot of the
// server's table, whatever colleagues write meanwhile, through a cursor of its
// own connection: memory stays the same for any size of table, and the shared
// connection stays free for the window while the copy runs.
class PgSnapshotCopy {
public:
    // connection: the libpq connection string the program is on.
    explicit PgSnapshotCopy(const QByteArray& connection) : m_connection(connection) {}

    // Rows fetched and written at a time.
    void setBatchRows(int rows) { m_batchRows = rows > 0 ? rows : 1; }
    // Called after each batch with the rows copied so far, on the copying thread.
    void setAfterBatch(std::function<void(qint64 copied)> afterBatch) { m_afterBatch = std::move(afterBatch); }

    // Replaces path by the copy once it is complete; false (path left as it was)
    // when anything failed.
    bool writeTo(const QString& path);
    QString lastError() const { return m_lastError; }

private:
    QByteArray m_connection;
    int m_batchRows = 5000;
    std::function<void(qint64)> m_afterBatch;
    QString m_lastError;
};
