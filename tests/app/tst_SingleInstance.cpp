#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/SingleInstance.h"

#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <cstring>
#include <unistd.h>

#include <memory>

class TestSingleInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void sameFolderGivesSameKey_data();
    void sameFolderGivesSameKey();
    void secondStartHandsOverToFirst();
    void otherFolderStartsOnItsOwn();
    void nobodyListeningMeansNoHandOver();
    void socketLeftByDeadProgramIsTakenOver();
    void runtimeFolderNotOursIsNotUsed_data();
    void runtimeFolderNotOursIsNotUsed();
    void socketFileOfAnotherUserDoesNotStopStart();
    void listenerOfAnotherUserDoesNotStopStart();

private:
    // The start neither hands over nor gives way: it takes the name, only its
    // user may connect, and a later start of its own hands over to it.
    void startGoesOn(SingleInstance& start, const QString& dataFolder);

    // Each test gets a runtime folder of its own, as the session gives one.
    std::unique_ptr<QTemporaryDir> m_runtime;
    QByteArray m_savedRuntime;
};

namespace {

// The unprivileged account every Debian has; another user for the tests that
// need one, which only root can act as.
const passwd* otherUser()
{
    return ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
}

}  // namespace

void TestSingleInstance::init()
{
    m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    m_runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
}

void TestSingleInstance::cleanup()
{
    qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
    m_runtime.reset();
}

void TestSingleInstance::sameFolderGivesSameKey_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("same");
    QTest::newRow("same path") << "" << true;
    QTest::newRow("trailing slash") << "/" << true;
    QTest::newRow("dot segment") << "/./" << true;
    QTest::newRow("through a link") << "link" << true;
    QTest::newRow("sub folder") << "/date" << false;
}

void TestSingleInstance::sameFolderGivesSameKey()
{
    QFETCH(QString, suffix);
    QFETCH(bool, same);
    QTemporaryDir temp;
    const QString folder = temp.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/date")));
    QString other = folder + suffix;
    if (suffix == QLatin1String("link")) {
        other = temp.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(folder, other));
    }
    QCOMPARE(SingleInstance::keyFor(other) == SingleInstance::keyFor(folder), same);
}

void TestSingleInstance::secondStartHandsOverToFirst()
{
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    QVERIFY(first.listen());
    QSignalSpy activated(&first, &SingleInstance::activationRequested);

    SingleInstance second(folder.path());
    QVERIFY(second.handOver());
    QTRY_COMPARE(activated.count(), 1);
}

void TestSingleInstance::otherFolderStartsOnItsOwn()
{
    QTemporaryDir folderA;
    QTemporaryDir folderB;
    SingleInstance first(folderA.path());
    QVERIFY(first.listen());
    SingleInstance other(folderB.path());
    QVERIFY(!other.handOver());
    QVERIFY(other.listen());
}

void TestSingleInstance::nobodyListeningMeansNoHandOver()
{
    QTemporaryDir folder;
    SingleInstance alone(folder.path());
    QVERIFY(!alone.handOver());
    QVERIFY(alone.listen());
    // While it listens, nobody else takes the name.
    SingleInstance later(folder.path());
    QVERIFY(!later.listen());
}

void TestSingleInstance::socketLeftByDeadProgramIsTakenOver()
{
    QTemporaryDir folder;
    const QString path = SingleInstance(folder.path()).socketPath();
    QCOMPARE(QFileInfo(path).path(), m_runtime->path());
    // A socket file that nobody answers, as a program killed outright leaves it.
    {
        QLocalServer dead;
        dead.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(dead.listen(path));
        const QString file = dead.fullServerName();
        dead.close();
        QFile placeholder(file);
        QVERIFY(placeholder.open(QIODevice::WriteOnly));
    }
    SingleInstance next(folder.path());
    QVERIFY(!next.handOver());
    QVERIFY(next.listen());
    QSignalSpy activated(&next, &SingleInstance::activationRequested);
    SingleInstance third(folder.path());
    QVERIFY(third.handOver());
    QTRY_COMPARE(activated.count(), 1);
}

void TestSingleInstance::startGoesOn(SingleInstance& start, const QString& dataFolder)
{
    QVERIFY(!start.handOver());
    QVERIFY(start.listen());
    struct stat socketFile {};
    QVERIFY(::lstat(QFile::encodeName(start.socketPath()).constData(), &socketFile) == 0);
    QCOMPARE(socketFile.st_mode & 07777, mode_t(0600));
    QSignalSpy activated(&start, &SingleInstance::activationRequested);
    SingleInstance later(dataFolder);
    QVERIFY(later.handOver());
    QTRY_COMPARE(activated.count(), 1);
}

// A runtime folder that is not the user's alone is passed over: a listener
// another user placed there is never asked, and the start goes on.
void TestSingleInstance::runtimeFolderNotOursIsNotUsed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("open to everybody") << "open";
    QTest::newRow("a link to a private folder") << "link";
    QTest::newRow("owned by another user") << "foreign";
}

void TestSingleInstance::runtimeFolderNotOursIsNotUsed()
{
    QFETCH(QString, kind);
    QTemporaryDir base;
    QString runtime = base.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkdir(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    if (kind == QLatin1String("open")) {
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0777) == 0);
    } else if (kind == QLatin1String("link")) {
        const QString link = base.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(runtime, link));
        runtime = link;
    } else {
        const passwd* other = otherUser();
        if (!other)
            QSKIP("handing a folder to another user needs root");
        QVERIFY(::chown(QFile::encodeName(runtime).constData(), other->pw_uid, other->pw_gid) == 0);
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

    QTemporaryDir folder;
    SingleInstance start(folder.path());
    // Whatever listens under the start's name in that folder.
    QLocalServer planted;
    QVERIFY(planted.listen(runtime + QLatin1Char('/') + start.key()));

    QVERIFY(!start.socketPath().startsWith(runtime + QLatin1Char('/')));
    startGoesOn(start, folder.path());
}

// A listening socket under the right name whose file belongs to another user.
void TestSingleInstance::socketFileOfAnotherUserDoesNotStopStart()
{
    const passwd* other = otherUser();
    if (!other)
        QSKIP("handing a socket file to another user needs root");
    QTemporaryDir folder;
    SingleInstance start(folder.path());
    QLocalServer planted;
    QVERIFY(planted.listen(start.socketPath()));
    QVERIFY(::lchown(QFile::encodeName(start.socketPath()).constData(), other->pw_uid, other->pw_gid) == 0);

    startGoesOn(start, folder.path());
}

// A process of another user listening on the very socket file (made by this
// user, then handed to the other process): the answer on the socket is not
// trusted, and the start takes the name.
void TestSingleInstance::listenerOfAnotherUserDoesNotStopStart()
{
    const passwd* other = otherUser();
    if (!other)
        QSKIP("a process of another user needs root");
    QTemporaryDir folder;
    SingleInstance start(folder.path());
    const QByteArray path = QFile::encodeName(start.socketPath());
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(path.size()) < sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    QVERIFY(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0);
    int ready[2];
    QVERIFY(::pipe(ready) == 0);
    const uid_t uid = other->pw_uid;
    const gid_t gid = other->pw_gid;
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The peer credentials a client sees are those at listen(): the other user's.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0 ||
            ::listen(listener, 8) != 0)
            ::_exit(1);
        const char one = '1';
        if (::write(ready[1], &one, 1) != 1)
            ::_exit(1);
        for (;;) {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client >= 0 && ::write(client, "x", 1) < 0)
                ::_exit(1);
        }
    }
    ::close(listener);
    ::close(ready[1]);
    auto endChild = qScopeGuard([&] {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(ready[0]);
    });
    char byte = 0;
    QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));

    startGoesOn(start, folder.path());
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_SingleInstance.moc"
