#pragma once

#include <QString>
#include <QTemporaryDir>

// A private PostgreSQL server for one test program: a fresh cluster in a
// temporary folder, reachable only through a Unix socket in that folder, stopped
// and removed at the end. The server refuses to run as root, so under root it
// runs as the "postgres" user. The binaries come from `pg_config --bindir`.
class PgTestServer {
public:
    // Tests run with fsync=off, as nothing they write must outlive the machine;
    // durable keeps the server's defaults (fsync on), for figures a real
    // installation would see.
    explicit PgTestServer(bool durable = false);
    // A server whose connection slots run out soon (max_connections): three of
    // them stay reserved for the superuser.
    struct Full {
        int maxConnections;
    };
    explicit PgTestServer(Full full);
    // A streaming standby of primary, made the way an administrator makes one
    // (pg_basebackup -R over the primary's replication connection), in a
    // folder of its own and on port 5433. It follows the primary until
    // promote(). primary must be running.
    struct StandbyOf {
        const PgTestServer& primary;
    };
    explicit PgTestServer(StandbyOf standby);
    ~PgTestServer();
    PgTestServer(const PgTestServer&) = delete;
    PgTestServer& operator=(const PgTestServer&) = delete;

    bool isValid() const { return m_running; }
    QString errorText() const { return m_error; }

    // A libpq connection string for the database (the cluster's own "postgres"
    // database unless named) as the cluster's superuser.
    QString connectionString(const QString& database = QStringLiteral("postgres")) const;
    QString socketFolder() const { return m_dir.path(); }
    int port() const { return m_port; }
    // The cluster's superuser.
    static QString superuserName();

    // A standby becomes a primary and takes writes; returns once it does.
    bool promote();

    // Stops and starts the same cluster, for tests of a server that goes away.
    bool stop();
    bool start();
    // A hard end: SIGKILL to the postmaster and to every process of the cluster,
    // as a crash or a power cut would leave it; returns once none is left.
    // start() then recovers the cluster from its log.
    bool kill();
    // SIGSTOP and SIGCONT to every process of the cluster: a server that hangs,
    // still accepting connections and acknowledging what is sent, never answering.
    bool pause();
    bool resume();

private:
    bool run(const QString& program, const QStringList& arguments);
    bool prepareFolder();
    bool makeCluster();
    QString dataDir() const;

    QTemporaryDir m_dir;
    QString m_binDir;
    QString m_error;
    bool m_durable = false;
    bool m_asPostgres = false;
    bool m_running = false;
    int m_port = 5432;
    int m_maxConnections = 0;  // 0: the server's default
};
