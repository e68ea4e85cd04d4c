#include <QDir>
#include <QFile>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include "PgTestServer.h"
#include "ScriptedPrompts.h"
#include "app/MainWindow.h"
#include "store/SqliteDB.h"
#include "store/TeamDatabase.h"

// Start-up in team mode: the server named in date/server.conf or nothing.
class TestTeamMode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void connectionStringFromFile_data();
    void connectionStringFromFile();
    void startsOnTheServerAndLeavesTheFileAlone();
    void secondStartFindsWhatTheFirstMade();
    void unreachableServerIsNamedWithoutPassword();
    void userWhoCannotCreateTheTableIsTold();

private:
    void writeConfig(const QByteArray& text);
    bool startWindow();
    QString localDatabase() const { return m_dir->filePath(QStringLiteral("date/hrdate.qvzt")); }

    std::unique_ptr<PgTestServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SqliteDB> m_db;
    ScriptedPrompts m_prompts;
    std::unique_ptr<MainWindow> m_window;
    int m_databases = 0;
};

void TestTeamMode::initTestCase()
{
    m_server = std::make_unique<PgTestServer>();
    QVERIFY2(m_server->isValid(), qPrintable(m_server->errorText()));
}

void TestTeamMode::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("date")));
    m_db = std::make_unique<SqliteDB>();
}

void TestTeamMode::cleanup()
{
    m_window.reset();
    m_db.reset();
    m_dir.reset();
    m_prompts.reset();
}

void TestTeamMode::writeConfig(const QByteArray& text)
{
    QFile file(TeamDatabase::configPath(m_dir->path()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
}

bool TestTeamMode::startWindow()
{
    m_window = std::make_unique<MainWindow>(*m_db, m_prompts, m_dir->path());
    return m_window->initialize();
}

void TestTeamMode::connectionStringFromFile_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("connection");

    QTest::newRow("no file: the embedded file") << false << QByteArray() << QString();
    QTest::newRow("one line") << true << QByteArray("service=tarsin\n") << "service=tarsin";
    QTest::newRow("comments and several lines")
        << true << QByteArray("# the team's server\r\nhost=db.example dbname=hr\n\n  user=zhang  \n")
        << "host=db.example dbname=hr user=zhang";
    QTest::newRow("empty file: libpq's defaults, never the local file") << true << QByteArray() << QString("");
}

void TestTeamMode::connectionStringFromFile()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, text);
    QFETCH(QString, connection);

    if (present)
        writeConfig(text);
    const std::optional<QString> read = TeamDatabase::connectionString(m_dir->path());
    QCOMPARE(read.has_value(), present);
    if (present)
        QCOMPARE(*read, connection);
}

void TestTeamMode::startsOnTheServerAndLeavesTheFileAlone()
{
    const QString database = QStringLiteral("team%1").arg(++m_databases);
    SqliteDB admin;
    QVERIFY(admin.openServer(m_server->connectionString()));
    QVERIFY(admin.execute(QStringLiteral("create database ") + database));
    writeConfig(m_server->connectionString(database).toUtf8() + " password=s3cret\n");

    QVERIFY(startWindow());
    QVERIFY(m_db->isTeam());
    QVERIFY(m_prompts.shown().isEmpty());
    // The local database is neither made nor opened.
    QVERIFY(!QFile::exists(localDatabase()));
    const QString tip = m_window->tray()->toolTip();
    QVERIFY2(tip.contains(m_server->socketFolder()), qPrintable(tip));
    QVERIFY(tip.contains(database));
    QVERIFY(!tip.contains(QStringLiteral("s3cret")));

    // The first start made the table, its index and the change notice.
    SqliteDataset rows = m_db->query(QStringLiteral("select count(*) as n from pg_indexes where indexname = ?"),
                                     {QStringLiteral("main_qvzt_com_yps_tel")});
    QVERIFY(rows.start() && rows.moveNext());
    QCOMPARE(rows.readInteger(u"n"), 1);
    QVERIFY(m_db->execute(QStringLiteral("insert into main_qvzt_com (yps, tel) values (?, ?)"),
                          {QStringLiteral("张三"), QStringLiteral("138")}));
}

void TestTeamMode::secondStartFindsWhatTheFirstMade()
{
    const QString database = QStringLiteral("team%1").arg(++m_databases);
    SqliteDB admin;
    QVERIFY(admin.openServer(m_server->connectionString()));
    QVERIFY(admin.execute(QStringLiteral("create database ") + database));
    writeConfig(m_server->connectionString(database).toUtf8());
    QVERIFY(startWindow());
    QVERIFY(m_db->execute(QStringLiteral("insert into main_qvzt_com (yps, tel) values (?, ?)"),
                          {QStringLiteral("张三"), QStringLiteral("138")}));
    m_window.reset();
    m_db = std::make_unique<SqliteDB>();

    QVERIFY(startWindow());
    SqliteDataset rows = m_db->query(QStringLiteral("select yps from main_qvzt_com"));
    QVERIFY(rows.rewind());
    QCOMPARE(rows.recordCount(), 1);
}

void TestTeamMode::unreachableServerIsNamedWithoutPassword()
{
    const QString nowhere = m_dir->filePath(QStringLiteral("no-server-here"));
    writeConfig(QStringLiteral("host=%1 dbname=hr user=zhang password=s3cret connect_timeout=2").arg(nowhere).toUtf8());

    QVERIFY(!startWindow());
    QVERIFY(!m_db->isOpen());
    QCOMPARE(m_prompts.shown().size(), 1);
    const ScriptedPrompts::Shown& shown = m_prompts.shown().at(0);
    QCOMPARE(shown.kind, ScriptedPrompts::Kind::Error);
    QCOMPARE(shown.title, QStringLiteral("提示"));
    QVERIFY2(shown.text.startsWith(QStringLiteral("无法连接团队数据库服务器：")), qPrintable(shown.text));
    QVERIFY(shown.text.contains(nowhere));
    QVERIFY(!shown.text.contains(QStringLiteral("s3cret")));
    // No quiet fallback: the local file is not made either.
    QVERIFY(!QFile::exists(localDatabase()));
}

void TestTeamMode::userWhoCannotCreateTheTableIsTold()
{
    const QString database = QStringLiteral("team%1").arg(++m_databases);
    SqliteDB admin;
    QVERIFY(admin.openServer(m_server->connectionString()));
    QVERIFY(admin.execute(QStringLiteral("create database ") + database));
    QVERIFY(admin.execute(QStringLiteral("drop role if exists clerk")));
    QVERIFY(admin.execute(QStringLiteral("create role clerk login")));
    // A fresh database lets nobody but its owner create tables in public.
    writeConfig(QStringLiteral("host=%1 dbname=%2 user=clerk").arg(m_server->socketFolder(), database).toUtf8());

    QVERIFY(!startWindow());
    QCOMPARE(m_prompts.shown().size(), 1);
    QCOMPARE(m_prompts.shown().at(0).kind, ScriptedPrompts::Kind::Error);
    QCOMPARE(m_prompts.shown().at(0).text, TeamDatabase::noTableText(*m_db));
    QVERIFY(m_prompts.shown().at(0).text.contains(database));
    QVERIFY(!QFile::exists(localDatabase()));
}

QTEST_MAIN(TestTeamMode)
#include "tst_TeamMode.moc"
