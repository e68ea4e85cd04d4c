#include <QDir>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/SingleInstance.h"

class TestSingleInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameFolderGivesSameKey_data();
    void sameFolderGivesSameKey();
    void secondStartHandsOverToFirst();
    void otherFolderStartsOnItsOwn();
    void nobodyListeningMeansNoHandOver();
    void socketLeftByDeadProgramIsTakenOver();
};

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
    const QString key = SingleInstance::keyFor(folder.path());
    // A socket file that nobody answers, as a program killed outright leaves it.
    {
        QLocalServer dead;
        dead.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(dead.listen(key));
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

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_SingleInstance.moc"
