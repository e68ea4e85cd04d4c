#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "ScriptedPrompts.h"
#include "WindowFixture.h"
#include "app/MoveInCommand.h"
#include "store/PgServerName.h"
#include "store/RecordStore.h"
#include "store/TeamDatabase.h"

// What the user is told about a team server that cannot be reached, at start
// and by the move-in: the server's name from libpq's parsed parts, libpq's
// message for a string it can parse, and never any part of a password, also
// where the connection string is written wrongly or server.conf holds
// anything at all.
class TestTeamServerText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shownTextHoldsNoPassword_data();
    void shownTextHoldsNoPassword();
    void nameFromParsedParts_data();
    void nameFromParsedParts();
};

namespace {

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

QString notParsed()
{
    return QStringLiteral("无法连接团队数据库服务器。\n") + PgServerName::notParsedText();
}

}  // namespace

void TestTeamServerText::shownTextHoldsNoPassword_data()
{
    QTest::addColumn<QByteArray>("config");      // server.conf's bytes
    QTest::addColumn<QStringList>("secrets");    // none may be shown
    QTest::addColumn<QString>("server");         // the name shown; empty: no name
    QTest::addColumn<QString>("exactly");        // the whole text, where it is fixed

    QTest::newRow("password followed by an unquoted space")
        << QByteArray("host=/nonexistent-tarsin dbname=tarsin user=zhang password=XYZsecret abc\n")
        << QStringList{"XYZsecret", "abc"} << QString() << notParsed();
    QTest::newRow("unterminated quote in the password")
        << QByteArray("host=/nonexistent-tarsin user=zhang password='Open secret\n") << QStringList{"Open secret"}
        << QString() << notParsed();
    // libpq splits the URI at the first '@': the rest of the password lands in the host.
    QTest::newRow("'@' in a URI password")
        << QByteArray("postgresql://zhang:Xq7@Zr9@localhost:1/tarsin?hostaddr=127.0.0.1\n")
        << QStringList{"Xq7", "Zr9"} << QString("zhang@localhost:1/tarsin") << QString();
    QTest::newRow("quoted password, server not there")
        << QByteArray("# the team's server\nhost=/nonexistent-tarsin port=1 dbname=tarsin user=zhang "
                      "password='Secret word'\n")
        << QStringList{"Secret word", "Secret"} << QString("zhang@/nonexistent-tarsin:1/tarsin") << QString();
    QByteArray noise = randomBytes(4096, 18);
    noise.insert(1000, "password=RndSecret42 ");
    QTest::newRow("random bytes") << noise << QStringList{"RndSecret42"} << QString() << notParsed();
    QByteArray large = "host=/nonexistent-tarsin user=zhang password=BigSecret\n";
    large += QByteArray(TeamDatabase::configLimit, '#');
    QTest::newRow("file larger than a connection string")
        << large << QStringList{"BigSecret", "nonexistent"} << QString()
        << QString("无法读取团队数据库配置文件 %1：文件不可读，或大于 64 KiB。");
}

void TestTeamServerText::shownTextHoldsNoPassword()
{
    QFETCH(QByteArray, config);
    QFETCH(QStringList, secrets);
    QFETCH(QString, server);
    QFETCH(QString, exactly);
    QTemporaryDir programDir;
    QVERIFY(QDir(programDir.path()).mkpath("date"));
    const QString configPath = TeamDatabase::configPath(programDir.path());
    QFile file(configPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(config), config.size());
    file.close();
    if (exactly.contains("%1"))
        exactly = exactly.arg(QDir::toNativeSeparators(configPath));

    // At start: the message box, and no window.
    RecordStore db;
    ScriptedPrompts prompts;
    {
        WindowFixture program(db, prompts, programDir.path());
        QVERIFY(!program.open());
        QVERIFY(!program.isOpen());
    }
    QCOMPARE(prompts.shown().size(), 1);
    const QString atStart = prompts.shown().constFirst().text;
    QCOMPARE(prompts.shown().constFirst().title, QString("提示"));

    // The move-in names the same server the same way.
    const MoveInCommand::Result moved =
        MoveInCommand::run({"tarsin", "--move-in", programDir.filePath("none.qvzt")}, programDir.path());
    QCOMPARE(moved.exitCode, 1);

    for (const QString& shown : {atStart, moved.text, db.where(), db.lastError()}) {
        for (const QString& secret : secrets)
            QVERIFY2(!shown.contains(secret), qPrintable(shown));
    }
    if (!exactly.isEmpty()) {
        QCOMPARE(atStart, exactly);
        QCOMPARE(moved.text, exactly);
    } else {
        QCOMPARE(db.where(), server);
        QVERIFY2(atStart.startsWith(QString("无法连接团队数据库服务器：%1\n").arg(server)), qPrintable(atStart));
        // libpq's own reason follows, where it may be shown.
        QVERIFY2(atStart.size() > QString("无法连接团队数据库服务器：%1\n").arg(server).size() + 10,
                 qPrintable(atStart));
        QCOMPARE(moved.text, atStart);
    }
}

void TestTeamServerText::nameFromParsedParts_data()
{
    QTest::addColumn<QByteArray>("connection");
    QTest::addColumn<QString>("name");
    QTest::newRow("key and value pairs") << QByteArray("host=db.example.com port=5432 dbname=tarsin user=zhang")
                                         << "zhang@db.example.com:5432/tarsin";
    QTest::newRow("password left out") << QByteArray("host=db password=secret dbname=tarsin") << "db/tarsin";
    QTest::newRow("no host: the local socket") << QByteArray("dbname=tarsin") << "localhost/tarsin";
    QTest::newRow("URI") << QByteArray("postgresql://zhang:pw@db.example.com:5433/tarsin")
                         << "zhang@db.example.com:5433/tarsin";
    QTest::newRow("URI password with '@'") << QByteArray("postgresql://zhang:Xq7@Zr9@db.example.com/tarsin")
                                           << "zhang@db.example.com/tarsin";
    QTest::newRow("URI password with '@' written %40")
        << QByteArray("postgresql://zhang:Xq7%40Zr9@db.example.com/tarsin") << "zhang@db.example.com/tarsin";
    QTest::newRow("several hosts") << QByteArray("host=a,b port=5432,5433 dbname=t") << "a,b:5432,5433/t";
    QTest::newRow("port that is no number") << QByteArray("host=db port=Sec9ret dbname=t") << "db/t";
    QTest::newRow("unquoted space: does not parse") << QByteArray("host=db password=XYZ abc") << QString();
}

void TestTeamServerText::nameFromParsedParts()
{
    QFETCH(QByteArray, connection);
    QFETCH(QString, name);
    QCOMPARE(PgServerName::of(connection), name);
    QCOMPARE(PgServerName::parses(connection), !name.isEmpty());
}

QTEST_MAIN(TestTeamServerText)
#include "tst_TeamServerText.moc"
