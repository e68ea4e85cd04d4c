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
    ~PgTestServer();
    PgTestServer(const PgTestServer&) = delete;
    PgTestServer& operator=(const PgTestServer&) = delete;

    bool isValid() const { return m_running; }
    QString errorText() const { return m_error; }

    // A libpq connection string for the database (the cluster's own "postgres"
    // database unless named) as the cluster's superuser.
    QString connectionString(const QString& database = QStringLiteral("postgres")) const;
    QString socketFolder() const { return m_dir.path(); }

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

    QTemporaryDir m_dir;
    QString m_binDir;
    QString m_error;
    bool m_durable = false;
    bool m_asPostgres = false;
    bool m_running = false;
};
