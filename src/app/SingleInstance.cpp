#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char activateMessage[] = "activate\n";
constexpr int connectTimeoutMs = 1000;

// A real folder (not a link) of this user that nobody else may enter.
bool isOwnPrivateFolder(const QString& path)
{
    struct stat info {};
    return !path.isEmpty() && QDir::isAbsolutePath(path) &&
           ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The process at the other end of a connected local socket runs as this user.
bool peerIsSameUser(qintptr descriptor)
{
    struct ucred peer {};
    socklen_t size = sizeof(peer);
    return descriptor >= 0 && ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof(peer) && peer.uid == ::geteuid();
}

// Whatever bears the socket's name belongs to this user.
bool isOwnFile(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && info.st_uid == ::geteuid();
}

}  // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent) : QObject(parent), m_key(keyFor(dataFolder))
{
}

QString SingleInstance::keyFor(const QString& dataFolder)
{
    const QFileInfo info(dataFolder);
    QString path = info.canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(info.absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("tarsin-") + QString::fromLatin1(hash);
}

QString SingleInstance::socketFolder()
{
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (isOwnPrivateFolder(runtime))
        return runtime;
    // A name in the shared temporary folder that someone else may have taken
    // first: then it is not ours, and nothing is trusted there.
    const QString own = QDir::tempPath() + QStringLiteral("/tarsin-%1").arg(::geteuid());
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    return isOwnPrivateFolder(own) ? own : QString();
}

QString SingleInstance::socketPath() const
{
    const QString folder = socketFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + m_key;
}

bool SingleInstance::handOver()
{
    const QString path = socketPath();
    if (path.isEmpty() || !isOwnFile(path))
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(connectTimeoutMs))
        return false;
    // Only a program of this user may end this start.
    if (!peerIsSameUser(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
    socket.write(activateMessage);
    const bool written = socket.waitForBytesWritten(connectTimeoutMs);
    socket.disconnectFromServer();
    return written;
}

bool SingleInstance::listen()
{
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    m_server = new QLocalServer(this);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    // No socket options: with them Qt binds under another name and renames the
    // socket over this one, which would silently take the name from a running
    // program. A plain bind fails while the name is taken; the folder is the
    // user's alone, and the socket itself is narrowed to the user right after.
    const auto listenOwnerOnly = [this, &path] {
        return m_server->listen(path) && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    };
    if (listenOwnerOnly())
        return true;
    // The name is taken: by a program of this user that has just started (then
    // hand over to it next time), by the socket file of one that died, which
    // nobody answers, or by something not ours, which is no reason to give way.
    if (isOwnFile(path)) {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(connectTimeoutMs) && peerIsSameUser(probe.socketDescriptor()))
            return false;
    }
    QFile::remove(path);
    return listenOwnerOnly();
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto readMessage = [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == activateMessage)
                Q_EMIT activationRequested();
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, readMessage);
        // The message may have arrived together with the connection.
        readMessage();
    }
}
