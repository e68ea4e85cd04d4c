#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QVariantList>
#include <atomic>

#include "store/PgDataset.h"

struct pg_conn;

// The road to the team's PostgreSQL database, with the same promises as
// SqliteDB: statements are written with "?" placeholders and every value travels
// bound; nothing here throws, logs or shows a message. One connection serves
// every thread; calls take turns on it, as SQLite's serialized mode does. A
// connection that was lost is re-established at the next call; the call that
// found it lost fails.
class PgDB {
public:
    PgDB() = default;
    ~PgDB();
    PgDB(const PgDB&) = delete;
    PgDB& operator=(const PgDB&) = delete;

    // connection is a libpq connection string ("service=tarsin",
    // "host=... dbname=... user=..."); libpq's service file and ~/.pgpass apply.
    bool open(const QString& connection);
    bool isOpen() const;
    bool execute(const QString& sql, const QVariantList& params = {});
    PgDataset query(const QString& sql, const QVariantList& params = {});
    void close();

    // Where the connection goes, for the user's eyes: user, host (or socket
    // folder), port and database, never the password.
    QString serverName() const;
    // The server's or libpq's last message, with any password in the connection
    // string blanked out.
    QString lastError() const;
    // The server process serving this connection, 0 while there is none. Change
    // notices carry the writer's; a notice with this one is our own write. Read
    // without waiting for a statement that holds the connection.
    int backendPid() const { return m_backendPid.load(); }

    // "?" placeholders numbered as PostgreSQL wants them ($1, $2, ...), outside
    // quoted texts, quoted names and comments.
    // count, when given, receives how many there are.
    static QByteArray numberedPlaceholders(const QString& sql, int* count = nullptr);

private:
    pg_result* run(const QString& sql, const QVariantList& params, bool* ok);
    bool connectionUsable();

    mutable QMutex m_mutex;
    pg_conn* m_conn = nullptr;
    QString m_connection;
    QString m_lastError;
    bool m_connectionLost = false;  // reconnect before the next statement
    std::atomic_int m_backendPid{0};
};
