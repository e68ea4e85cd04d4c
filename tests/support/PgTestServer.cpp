#include "PgTestServer.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr char superuser[] = "tarsin";

QString pgBinDir()
{
    QProcess config;
    config.start(QStringLiteral("pg_config"), {QStringLiteral("--bindir")});
    if (!config.waitForFinished(10000) || config.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(config.readAllStandardOutput()).trimmed();
}

}  // namespace

PgTestServer::PgTestServer(bool durable)
    : m_dir(QDir::tempPath() + QStringLiteral("/tarsin-pg-XXXXXX")), m_durable(durable)
{
    if (prepareFolder() && makeCluster())
        start();
}

PgTestServer::PgTestServer(Full full) : m_dir(QDir::tempPath() + QStringLiteral("/tarsin-pg-XXXXXX"))
{
    m_maxConnections = full.maxConnections;
    if (prepareFolder() && makeCluster())
        start();
}

bool PgTestServer::makeCluster()
{
    return run(QStringLiteral("initdb"), {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), QLatin1String(superuser),
                                          QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                                          QStringLiteral("--locale=C"), QStringLiteral("--no-sync")});
}

PgTestServer::PgTestServer(StandbyOf standby) : m_dir(QDir::tempPath() + QStringLiteral("/tarsin-pg-XXXXXX"))
{
    m_port = standby.primary.port() + 1;
    if (!prepareFolder())
        return;
    // initdb's pg_hba.conf lets local users connect for replication, as the
    // line an administrator adds for the replication role does.
    if (!run(QStringLiteral("pg_basebackup"),
             {QStringLiteral("-D"), dataDir(), QStringLiteral("-R"), QStringLiteral("-X"), QStringLiteral("stream"),
              QStringLiteral("-h"), standby.primary.socketFolder(), QStringLiteral("-p"),
              QString::number(standby.primary.port()), QStringLiteral("-U"), QLatin1String(superuser),
              QStringLiteral("--no-sync"), QStringLiteral("-c"), QStringLiteral("fast")}))
        return;
    start();
}

bool PgTestServer::prepareFolder()
{
    m_binDir = pgBinDir();
    if (m_binDir.isEmpty() || !m_dir.isValid()) {
        m_error = QStringLiteral("pg_config --bindir gave no folder, or no temporary folder");
        return false;
    }
    if (geteuid() == 0) {
        const passwd* user = getpwnam("postgres");
        if (!user) {
            m_error = QStringLiteral("running as root and there is no postgres user");
            return false;
        }
        if (chown(QFile::encodeName(m_dir.path()).constData(), user->pw_uid, user->pw_gid) != 0) {
            m_error = QStringLiteral("cannot hand the folder to postgres");
            return false;
        }
        m_asPostgres = true;
    }
    return true;
}

QString PgTestServer::dataDir() const
{
    return m_dir.filePath(QStringLiteral("data"));
}

QString PgTestServer::superuserName()
{
    return QLatin1String(superuser);
}

bool PgTestServer::promote()
{
    return run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), dataDir(), QStringLiteral("-w"), QStringLiteral("promote")});
}

PgTestServer::~PgTestServer()
{
    stop();
}

QString PgTestServer::connectionString(const QString& database) const
{
    QString connection = QStringLiteral("host=%1 dbname=%2 user=%3").arg(m_dir.path(), database, QLatin1String(superuser));
    if (m_port != 5432)
        connection += QStringLiteral(" port=%1").arg(m_port);
    return connection;
}

bool PgTestServer::start()
{
    // No TCP port at all: only the socket in the private folder, so parallel test
    // programs never meet each other or a server the machine runs.
    // Two test clients that deadlock learn it in a tenth of a second rather than
    // the default second.
    QString options = QStringLiteral("-c listen_addresses='' -k %1 -p %2 -c deadlock_timeout=100ms")
                          .arg(m_dir.path())
                          .arg(m_port);
    if (!m_durable)
        options += QStringLiteral(" -c fsync=off");
    if (m_maxConnections > 0)
        options += QStringLiteral(" -c max_connections=%1").arg(m_maxConnections);
    m_running = run(QStringLiteral("pg_ctl"),
                    {QStringLiteral("-D"), dataDir(), QStringLiteral("-o"), options,
                     QStringLiteral("-l"), m_dir.filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
                     QStringLiteral("start")});
    if (!m_running) {
        // The server's own words say why; pg_ctl only says it did not start.
        QFile log(m_dir.filePath(QStringLiteral("server.log")));
        if (log.open(QIODevice::ReadOnly))
            m_error += QString::fromLocal8Bit(log.readAll().right(2000));
    }
    return m_running;
}

bool PgTestServer::stop()
{
    if (!m_running)
        return true;
    m_running = !run(QStringLiteral("pg_ctl"),
                     {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-m"),
                      QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
    return !m_running;
}

namespace {

// Every server process of a cluster works in the cluster's data folder, the
// postmaster and whatever it forked, also those already orphaned by its death.
QList<pid_t> clusterProcesses(const QString& dataDir)
{
    QList<pid_t> pids;
    const QString canonical = QFileInfo(dataDir).canonicalFilePath();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (numeric && QFileInfo(QStringLiteral("/proc/%1/cwd").arg(entry)).canonicalFilePath() == canonical)
            pids.append(pid);
    }
    return pids;
}

}  // namespace

bool PgTestServer::pause()
{
    // Twice: a process forked while the first round ran is stopped by the second.
    QList<pid_t> pids;
    for (int round = 0; round < 2; ++round) {
        pids = clusterProcesses(m_dir.filePath(QStringLiteral("data")));
        for (const pid_t pid : pids) {
            if (::kill(pid, SIGSTOP) != 0) {
                m_error = QStringLiteral("SIGSTOP to %1 failed").arg(pid);
                return false;
            }
        }
    }
    if (pids.isEmpty())
        m_error = QStringLiteral("no server process to stop");
    return !pids.isEmpty();
}

bool PgTestServer::resume()
{
    const QList<pid_t> pids = clusterProcesses(m_dir.filePath(QStringLiteral("data")));
    bool ok = !pids.isEmpty();
    for (const pid_t pid : pids)
        ok = ::kill(pid, SIGCONT) == 0 && ok;
    return ok;
}

bool PgTestServer::kill()
{
    const QString data = m_dir.filePath(QStringLiteral("data"));
    QFile pidFile(QDir(data).filePath(QStringLiteral("postmaster.pid")));
    if (pidFile.open(QIODevice::ReadOnly)) {
        // The postmaster first, so it forks nothing new while the rest are ended.
        const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toInt());
        if (postmaster > 0)
            ::kill(postmaster, SIGKILL);
    }
    QDeadlineTimer deadline(30000);
    for (;;) {
        const QList<pid_t> left = clusterProcesses(data);
        if (left.isEmpty())
            break;
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("server processes outlived SIGKILL");
            return false;
        }
        for (const pid_t pid : left)
            ::kill(pid, SIGKILL);
        QThread::msleep(20);
    }
    // An ended postmaster may linger as a zombie until its new parent reaps it,
    // and a server about to start takes a living process id in the lock files for
    // a server still running. Every process of the cluster is gone, so the locks
    // are stale, as after a crash.
    QFile::remove(pidFile.fileName());
    QFile::remove(m_dir.filePath(QStringLiteral(".s.PGSQL.%1.lock").arg(m_port)));
    m_running = false;
    return true;
}

bool PgTestServer::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    const QString path = QDir(m_binDir).filePath(program);
    if (m_asPostgres)
        process.start(
            QStringLiteral("runuser"),
            QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), path} + arguments);
    else
        process.start(path, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAllStandardError()) +
                  QString::fromLocal8Bit(process.readAllStandardOutput());
        return false;
    }
    return true;
}
