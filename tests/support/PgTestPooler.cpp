/*
 * Writes a PgBouncer configuration into a temporary folder, starts the process on it and waits
 * until its socket appears. The constructor does all of this in order and returns at the first
 * failure with m_error set and m_running still false, so callers check isValid() before using
 * connectionString(). The destructor ends the process.
 */
#include "PgTestPooler.h"

#include <pwd.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include "PgTestServer.h"

namespace {

// With listen_addr empty this opens no TCP port, but it still names the socket file,
// .s.PGSQL.6432, and clients must pass it to find that file.
constexpr int port = 6432;
constexpr char user[] = "tarsin";  // the test server's superuser

}  // namespace

PgTestPooler::PgTestPooler(const PgTestServer& server, Mode mode)
    : m_dir(QDir::tempPath() + QStringLiteral("/tarsin-pooler-XXXXXX"))
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    bool asPostgres = false;
    if (geteuid() == 0) {
        // PgBouncer refuses to run as root.
        const passwd* account = getpwnam("postgres");
        // The pooler creates its socket and log in this folder, so the account it runs under must
        // own it.
        if (!account || chown(QFile::encodeName(m_dir.path()).constData(), account->pw_uid, account->pw_gid) != 0) {
            m_error = QStringLiteral("running as root and cannot hand the folder to postgres");
            return;
        }
        asPostgres = true;
    }
    QFile users(m_dir.filePath(QStringLiteral("users.txt")));
    QFile config(m_dir.filePath(QStringLiteral("pgbouncer.ini")));
    if (!users.open(QIODevice::WriteOnly) || !config.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the pooler's files");
        return;
    }
    // Gives the line "tarsin" "": an empty password is enough because auth_type is trust.
    users.write(QByteArray("\"") + user + "\" \"\"\n");
    users.close();
    const QByteArray folder = QFile::encodeName(m_dir.path());
    config.write("[databases]\n* = host=" + QFile::encodeName(server.socketFolder()) +
                 "\n"
                 "[pgbouncer]\n"
                 "listen_addr =\n"
                 "listen_port = " +
                 QByteArray::number(port) + "\nunix_socket_dir = " + folder +
                 "\n"
                 "auth_type = trust\n"
                 "auth_file = " +
                 folder + "/users.txt\npool_mode = " + (mode == Mode::Session ? "session" : "transaction") +
                 "\n"
                 "default_pool_size = " + (mode == Mode::Session ? "20" : "1") + "\n"
                 "max_client_conn = 100\n"
                 "logfile = " +
                 folder + "/pgbouncer.log\n");
    // Closing flushes the buffered text; the process started below must find the whole file.
    config.close();
    if (asPostgres) {
        // Both files were created by root and still belong to it, so postgres can read them only
        // through the permission for others.
        QFile::setPermissions(users.fileName(), QFileDevice::ReadOwner | QFileDevice::ReadOther);
        QFile::setPermissions(config.fileName(), QFileDevice::ReadOwner | QFileDevice::ReadOther);
        m_process.start(QStringLiteral("runuser"), {QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                                                    QStringLiteral("pgbouncer"), config.fileName()});
    } else {
        m_process.start(QStringLiteral("pgbouncer"), {config.fileName()});
    }
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("pgbouncer did not start (is the pgbouncer package installed?)");
        return;
    }
    // Ready once its socket is there.
    const QString socket = m_dir.filePath(QStringLiteral(".s.PGSQL.%1").arg(port));
    QDeadlineTimer deadline(10000);
    // Ends early when the process has died, instead of using up the ten seconds; the socket is
    // therefore checked once more afterwards.
    while (!QFile::exists(socket) && !deadline.hasExpired() && m_process.state() == QProcess::Running)
        QThread::msleep(20);
    m_running = QFile::exists(socket);
    if (!m_running)
        m_error = QStringLiteral("pgbouncer did not open its socket: ") +
                  QString::fromLocal8Bit(m_process.readAllStandardError());
}

PgTestPooler::~PgTestPooler()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        // Also waits after a kill, so the process has ended before m_dir, destroyed after
        // m_process, removes the folder.
        m_process.waitForFinished(5000);
    }
}

QString PgTestPooler::connectionString(const QString& database) const
{
    // The last two values go in with one arg() call, so a percent sign in the database name is not
    // taken for a place marker.
    return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4").arg(m_dir.path()).arg(port).arg(database, QLatin1String(user));
}
