#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <csignal>
#include <thread>

#include "ModalWindow.h"
#include "PgTestPooler.h"
#include "PgTestServer.h"
#include "ScriptedPrompts.h"
#include "StoreAccess.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/ListStatement.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "browser/RecordReader.h"
#include "editing/RecordEditor.h"
#include "common/GbkCodec.h"
#include "editing/RecordSave.h"
#include "exchange/CsvExporter.h"
#include "exchange/ImportCommands.h"
#include "store/PgWait.h"
#include "store/RecordChanges.h"
#include "store/RecordStore.h"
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
    void silentServerGivesTheStartMessage();
    void userWhoCannotCreateTheTableIsTold_data();
    void userWhoCannotCreateTheTableIsTold();
    void importLeavesTheWindowsConnectionFree();
    void interruptedLiveRefreshIsShown_data();
    void interruptedLiveRefreshIsShown();
    void transactionPoolerIsToldAtStart_data();
    void transactionPoolerIsToldAtStart();
    void commandsRunWhileALiveReadHangs();
    void writeBeforeTheFirstListenIsListed();
    void ownWritesPlacedInASortedList_data();
    void ownWritesPlacedInASortedList();

private:
    void writeConfig(const QByteArray& text);
    // A fresh database on the test server, made through admin (opened here on
    // the server's first database); its name, empty on failure.
    QString createDatabase(RecordStore& admin);
    bool startWindow();
    // Tests check that this file stays absent when a server is configured, whether the start
    // succeeds or fails.
    QString localDatabase() const { return m_dir->filePath(QStringLiteral("date/hrdate.qvzt")); }

    std::unique_ptr<PgTestServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    // The window works on this store, so it must outlive m_program.
    std::unique_ptr<RecordStore> m_db;
    ScriptedPrompts m_prompts;
    std::unique_ptr<WindowFixture> m_program;
    // Not reset between tests: the server is shared, so a name used once is taken for the rest of
    // the run.
    int m_databases = 0;
};

void TestTeamMode::initTestCase()
{
    m_server = std::make_unique<PgTestServer>();
    QVERIFY2(m_server->isValid(), qPrintable(m_server->errorText()));
}

void TestTeamMode::init()
{
    // A program folder with an empty date folder and a store not yet opened; a test adds the
    // settings file if it wants one.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("date")));
    m_db = std::make_unique<RecordStore>();
}

void TestTeamMode::cleanup()
{
    // The window goes before the store it uses, and the store before the folder.
    m_program.reset();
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

QString TestTeamMode::createDatabase(RecordStore& admin)
{
    // A database name cannot be passed as a bound value, so it is joined to the statement; it is
    // made here from the counter (team1, team2) and needs no quoting. The admin connection stays
    // on the server's first database, and tests go on using it for their queries.
    const QString database = QStringLiteral("team%1").arg(++m_databases);
    return admin.openServer(m_server->connectionString()) && admin.execute(QStringLiteral("create database ") + database) ? database : QString();
}

// False means that the start was given up; m_prompts then holds what the user was told.
bool TestTeamMode::startWindow()
{
    m_program = std::make_unique<WindowFixture>(*m_db, m_prompts, m_dir->path());
    return m_program->open(false);
}

void TestTeamMode::connectionStringFromFile_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("connection");

    QTest::newRow("no file: the embedded file") << false << QByteArray() << QString();
    QTest::newRow("one line") << true << QByteArray("service=tarsin\n") << "service=tarsin";
    // The comment and the blank line are dropped, the spaces around each line are cut off, and
    // what is left is joined with single spaces.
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
    // An absent file and an empty one must stay distinguishable: the first gives no value, the
    // second an empty string.
    QCOMPARE(read.has_value(), present);
    if (present)
        QCOMPARE(*read, connection);
}

void TestTeamMode::startsOnTheServerAndLeavesTheFileAlone()
{
    RecordStore admin;
    const QString database = createDatabase(admin);
    QVERIFY(!database.isEmpty());
    // The password is there to be looked for: the tooltip may name the server and the database but
    // not this.
    writeConfig(m_server->connectionString(database).toUtf8() + " password=s3cret\n");

    QVERIFY(startWindow());
    QVERIFY(StoreAccess::isTeam(*m_db));
    QVERIFY(m_prompts.shown().isEmpty());
    // The local database is neither made nor opened.
    QVERIFY(!QFile::exists(localDatabase()));
    const QString tip = m_program->window().tray()->toolTip();
    QVERIFY2(tip.contains(m_server->socketFolder()), qPrintable(tip));
    QVERIFY(tip.contains(database));
    QVERIFY(!tip.contains(QStringLiteral("s3cret")));

    // The first start made the table, its index and the change notice.
    StoreRows rows = m_db->query(QStringLiteral("select count(*) as n from pg_indexes where indexname = ?"),
                                     {QStringLiteral("main_qvzt_com_yps_tel")});
    QVERIFY(rows.start() && rows.moveNext());
    QCOMPARE(rows.readInteger(u"n"), 1);
    // The insert names two columns only, so the table the start made has to accept a record
    // without the others.
    QVERIFY(m_db->execute(QStringLiteral("insert into main_qvzt_com (yps, tel) values (?, ?)"),
                          {QStringLiteral("张三"), QStringLiteral("138")}));
}

void TestTeamMode::secondStartFindsWhatTheFirstMade()
{
    RecordStore admin;
    const QString database = createDatabase(admin);
    QVERIFY(!database.isEmpty());
    writeConfig(m_server->connectionString(database).toUtf8());
    QVERIFY(startWindow());
    QVERIFY(m_db->execute(QStringLiteral("insert into main_qvzt_com (yps, tel) values (?, ?)"),
                          {QStringLiteral("张三"), QStringLiteral("138")}));
    // The window must go before its store is replaced. The new store then starts unopened, as in a
    // second run of the program.
    m_program.reset();
    m_db = std::make_unique<RecordStore>();

    QVERIFY(startWindow());
    StoreRows rows = m_db->query(QStringLiteral("select yps from main_qvzt_com"));
    // One row means that the second start kept the table with its content instead of making it
    // anew.
    QVERIFY(rows.rewind());
    QCOMPARE(rows.recordCount(), 1);
}

void TestTeamMode::unreachableServerIsNamedWithoutPassword()
{
    // libpq takes a host that begins with a slash as the folder of a Unix socket. This folder does
    // not exist, so the connection fails without any network being involved.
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

void TestTeamMode::silentServerGivesTheStartMessage()
{
    // Accepts the connection and never answers: the start ends with its
    // message within the connection's time bound, not with an endless splash.
    QTcpServer silent;
    // Without a port given, a free one is picked, and it goes into the settings below. The system
    // completes the connection although nothing here takes it up, so the client gets as far as
    // waiting for an answer.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    writeConfig(QStringLiteral("host=127.0.0.1 port=%1 dbname=hr user=zhang").arg(silent.serverPort()).toUtf8());
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!startWindow());
    // The 3000 ms on top of the connection's own limit leave room for the rest of the start.
    QVERIFY2(waited.elapsed() < PgWait::connectMilliseconds + 3000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(m_prompts.shown().size(), 1);
    QCOMPARE(m_prompts.shown().at(0).kind, ScriptedPrompts::Kind::Error);
    QVERIFY2(m_prompts.shown().at(0).text.startsWith(QStringLiteral("无法连接团队数据库服务器：")),
             qPrintable(m_prompts.shown().at(0).text));
    QVERIFY(!QFile::exists(localDatabase()));
}

void TestTeamMode::userWhoCannotCreateTheTableIsTold_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("told");  // "<no table>": the text for a table the user may not create
    // A marker instead of the text itself, because that text is built from the store of the failed
    // start, which does not exist yet when the rows are made.
    QTest::newRow("user who may not create the table") << "clerk" << "<no table>";
    QTest::newRow("search_path naming no schema") << "no schema" << "search_path 中没有可用的模式";
    QTest::newRow("table in a schema off the path") << "off path" << "招聘记录表在模式 hr 中，不在当前连接的 search_path 里";
    QTest::newRow("statement_timeout while the creation waits")
        << "timeout" << "未能检查或建立招聘记录表，请稍后重试或请管理员检查服务器设置（例如 statement_timeout）。";
}

void TestTeamMode::userWhoCannotCreateTheTableIsTold()
{
    QFETCH(QString, situation);
    QFETCH(QString, told);
    RecordStore admin;
    const QString database = createDatabase(admin);
    QVERIFY(!database.isEmpty());
    // Roles belong to the whole server and not to one database, so the clerk of an earlier row is
    // still there.
    QVERIFY(admin.execute(QStringLiteral("drop role if exists clerk")));
    QVERIFY(admin.execute(QStringLiteral("create role clerk login")));
    // Later settings in a connection string win over earlier ones.
    QString connection = m_server->connectionString(database);
    // A second session in the new database, under the server's usual user, prepares the obstacle
    // that the start then meets.
    RecordStore inDatabase;
    QVERIFY(inDatabase.openServer(connection));
    if (situation == "clerk" || situation == "off path") {
        // A fresh database lets nobody but its owner create tables in public.
        connection += QStringLiteral(" user=clerk");
    } else if (situation == "no schema") {
        // The named schema does not exist, which leaves the session with no schema in which to
        // create a table.
        connection += QStringLiteral(" options='-c search_path=nowhere'");
    } else if (situation == "timeout") {
        // Making a table writes the catalogue, which waits for this lock until the
        // time limit ends the statement; reading it, as the check does, does not.
        connection += QStringLiteral(" options='-c statement_timeout=300'");
        // The lock lasts as long as this transaction, so it is left open across the start and
        // rolled back afterwards.
        QVERIFY(inDatabase.execute(QStringLiteral("begin")));
        QVERIFY(inDatabase.execute(QStringLiteral("lock table pg_catalog.pg_class in share row exclusive mode")));
    }
    // This table exists, but the clerk's search path does not lead to hr, so the bare name does
    // not find it. The message has to say so instead of reporting a missing table.
    if (situation == "off path") {
        QVERIFY(inDatabase.execute(QStringLiteral("create schema hr")));
        QVERIFY(inDatabase.execute(QStringLiteral("create table hr.main_qvzt_com (id bigint)")));
    }
    writeConfig(connection.toUtf8());

    // Kept in a variable so that the rollback below comes before a failed check can leave the
    // test.
    const bool started = startWindow();
    if (situation == "timeout")
        QVERIFY(inDatabase.execute(QStringLiteral("rollback")));
    QVERIFY(!started);
    QCOMPARE(m_prompts.shown().size(), 1);
    QCOMPARE(m_prompts.shown().at(0).kind, ScriptedPrompts::Kind::Error);
    const QString text = m_prompts.shown().at(0).text;
    if (told == "<no table>")
        QCOMPARE(text, TeamDatabase::noTableText(*m_db));
    else
        QVERIFY2(text.contains(told), qPrintable(text));
    if (situation == "timeout")
        QVERIFY2(text.contains(QStringLiteral("statement timeout")), qPrintable(text));
    // Whatever the cause, the message names the database concerned.
    QVERIFY(text.contains(database));
    QVERIFY(!QFile::exists(localDatabase()));
}

void TestTeamMode::importLeavesTheWindowsConnectionFree()
{
    RecordStore admin;
    const QString database = createDatabase(admin);
    QVERIFY(!database.isEmpty());
    writeConfig(m_server->connectionString(database).toUtf8());
    QVERIFY(startWindow());
    QVERIFY(StoreAccess::isTeam(*m_db));

    constexpr int lines = 600;
    constexpr int heldLine = 300;
    QByteArray csv = CsvExporter::headerBytes();
    for (int i = 0; i < lines; ++i)
        csv += Gbk::encode(QStringLiteral("3月,2025-03-05,周三,主体,邀约,应聘者%1,137%2,面试,是,备注,否\r\n")
                               .arg(i)
                               .arg(i, 8, 10, QLatin1Char('0')));
    const QString path = m_dir->filePath(QStringLiteral("导入.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(csv), csv.size());
    file.close();

    // A colleague saving one of the file's applicants holds the import inside
    // the group of lines it is writing.
    RecordStore colleague;
    QVERIFY(colleague.openServer(m_server->connectionString(database)));
    QVERIFY(colleague.execute(QStringLiteral("begin")));
    QVERIFY(colleague.execute(QStringLiteral("select pg_advisory_xact_lock(hashtextextended(?, 0))"),
                              {QStringLiteral("应聘者%1").arg(heldLine) + QChar(0x1f) +
                               QStringLiteral("137%1").arg(heldLine, 8, 10, QLatin1Char('0'))}));
    auto release = qScopeGuard([&] { colleague.execute(QStringLiteral("commit")); });

    ImportCommands* commands = &m_program->workbench().importCommands();
    QVERIFY(commands);
    QSignalSpy finished(commands, &ImportCommands::importFinished);
    m_prompts.queueFileName(path);
    m_program->window().importAction()->trigger();
    qint64 waitingPid = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            StoreRows waiting = admin.query(
                QStringLiteral("select pid from pg_locks where locktype = 'advisory' and not granted"));
            if (!waiting.rewind() || !waiting.moveNext())
                return false;
            waitingPid = waiting.readInteger(u"pid");
            return true;
        }(),
        30000);
    // The import's own connection is the one waiting, and the window knows it
    // for its own: its change notices do not refresh the list under the import.
    QCOMPARE(m_db->changes().sourceOf(int(waitingPid)), RecordChanges::Source::Self);
    QVERIFY(waitingPid != StoreAccess::serverProcess(*m_db));

    // The window's own connection answers meanwhile; on the import's, this
    // would wait for the colleague. A thread of its own, so a wait cannot hang
    // the test before the colleague lets go.
    std::atomic_bool answered{false};
    std::atomic_llong seen{-1};
    std::thread reader([&] {
        StoreRows set = m_db->query(QStringLiteral("select count(*) as n from main_qvzt_com"));
        if (set.rewind() && set.moveNext())
            seen = set.readInteger(u"n");
        answered = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered.load(), 10000);
    release.dismiss();
    QVERIFY(colleague.execute(QStringLiteral("commit")));
    reader.join();
    // It sees only groups of lines committed before the held one: all of them
    // when a group ended just before it.
    QVERIFY2(seen.load() >= 0 && seen.load() <= heldLine, qPrintable(QString::number(seen.load())));

    QVERIFY(finished.wait(30000));
    QCOMPARE(m_db->changes().sourceOf(int(waitingPid)), RecordChanges::Source::Other);
    QCOMPARE(m_program->window().leftStatus()->text(),
             QStringLiteral("【导入CSV】添加成功：600个，失败：0个。更新成功：0个，失败：0个。"));
    StoreRows stored = m_db->query(QStringLiteral("select count(*) as n from main_qvzt_com"));
    QVERIFY(stored.rewind() && stored.moveNext());
    QCOMPARE(stored.readInteger(u"n"), lines);
}

void TestTeamMode::interruptedLiveRefreshIsShown_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("listener's connection ended") << false;
    QTest::newRow("new connections refused meanwhile") << true;
}

void TestTeamMode::interruptedLiveRefreshIsShown()
{
    QFETCH(bool, refused);
    RecordStore admin;
    const QString database = createDatabase(admin);
    QVERIFY(!database.isEmpty());
    writeConfig(m_server->connectionString(database).toUtf8());
    QVERIFY(startWindow());
    // The texts remembered next serve as the baseline for the marked and the restored state, so
    // the first refresh has to be over.
    QTRY_VERIFY(!m_program->browser().isRefreshing());
    const QString statistics = m_program->window().rightStatus()->text();
    const QString tip = m_program->window().tray()->toolTip();
    const QString mark = QStringLiteral("（实时刷新已中断）");
    QVERIFY(!statistics.contains(mark));
    // The listener is up once its session shows on the server.
    const QString listeners =
        QStringLiteral("select count(*) as n from pg_stat_activity where datname = ? and application_name = ?");
    // True only for exactly one listener session in this test's database; a failed query counts as
    // not listening.
    const auto listening = [&] {
        StoreRows rows = admin.query(listeners, {database, QStringLiteral("tarsin-listener")});
        return rows.start() && rows.moveNext() && rows.readInteger(u"n") == 1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(listening(), 10000);

    // New connections are barred before the listener is ended; the other way round it could
    // reconnect in between. Sessions already open are not affected, and admin itself is connected
    // to another database.
    if (refused)
        QVERIFY(admin.execute(QStringLiteral("alter database ") + database + QStringLiteral(" allow_connections false")));
    QVERIFY(admin.execute(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where datname = ? "
                                         "and application_name = ?"),
                          {database, QStringLiteral("tarsin-listener")}));
    QTRY_COMPARE_WITH_TIMEOUT(m_program->window().rightStatus()->text(), statistics + mark, 10000);
    QCOMPARE(m_program->window().tray()->toolTip(), tip + QLatin1Char('\n') + mark);
    if (refused) {
        // Tried again and refused again: the mark stays until one works.
        QTest::qWait(2500);
        QCOMPARE(m_program->window().rightStatus()->text(), statistics + mark);
        QVERIFY(admin.execute(QStringLiteral("alter database ") + database + QStringLiteral(" allow_connections true")));
    }
    // The mark goes without a restart or any action by the user, and both texts are exactly what
    // they were before.
    QTRY_COMPARE_WITH_TIMEOUT(m_program->window().rightStatus()->text(), statistics, 10000);
    QCOMPARE(m_program->window().tray()->toolTip(), tip);
    // The listener is back as a single session; an extra one left over from the retries would fail
    // this.
    QVERIFY(listening());
}

void TestTeamMode::transactionPoolerIsToldAtStart_data()
{
    QTest::addColumn<PgTestPooler::Mode>("mode");
    QTest::addColumn<bool>("told");
    QTest::newRow("session mode") << PgTestPooler::Mode::Session << false;
    // In this mode a pooler lends a server session for one transaction at a time, so a LISTEN does
    // not stay with the client that issued it. The start succeeds, but the user is told and the
    // status carries the mark.
    QTest::newRow("transaction mode") << PgTestPooler::Mode::Transaction << true;
}

void TestTeamMode::transactionPoolerIsToldAtStart()
{
    QFETCH(PgTestPooler::Mode, mode);
    QFETCH(bool, told);
    RecordStore admin;
    const QString database = createDatabase(admin);
    QVERIFY(!database.isEmpty());
    // Stands between the window and the server; admin keeps its direct connection.
    PgTestPooler pooler(*m_server, mode);
    QVERIFY2(pooler.isValid(), qPrintable(pooler.errorText()));
    writeConfig(pooler.connectionString(database).toUtf8());
    QVERIFY(startWindow());
    QTRY_VERIFY(!m_program->browser().isRefreshing());
    QCOMPARE(m_prompts.shown().size(), told ? 1 : 0);
    if (told)
        QCOMPARE(m_prompts.shown().first().text, TeamDatabase::noNoticesText());
    QCOMPARE(m_program->window().rightStatus()->text().endsWith(QStringLiteral("（实时刷新已中断）")), told);
    // The window's connections run through the local pooler, which ends with this function and so
    // before cleanup(). The window therefore has to go here.
    m_program.reset();
}

// A colleague's write committed after the first listing read its rows but
// before this program's notices were first heard: no notice ever tells of it,
// so the list must read it when the notices are first heard.
void TestTeamMode::writeBeforeTheFirstListenIsListed()
{
    RecordStore admin;
    const QString database = createDatabase(admin);
    QVERIFY(!database.isEmpty());
    writeConfig(m_server->connectionString(database).toUtf8());
    m_program = std::make_unique<WindowFixture>(*m_db, m_prompts, m_dir->path());
    QVERIFY(m_program->build());
    RecordStore colleague;
    QVERIFY(colleague.openServer(m_server->connectionString(database)));
    QVERIFY(colleague.execute(QStringLiteral("insert into main_qvzt_com (addtime, yps, tel) values (?, ?, ?)"),
                              {QStringLiteral("2026-12-18"), QStringLiteral("先到"), QStringLiteral("1")}));

    // The latch: a stopped postmaster takes no new connection, so the
    // listener's first connection waits while the connections already open work.
    QFile pidFile(m_server->socketFolder() + QStringLiteral("/data/postmaster.pid"));
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toInt());
    QVERIFY(postmaster > 0);
    QCOMPARE(::kill(postmaster, SIGSTOP), 0);
    auto resume = qScopeGuard([postmaster] { ::kill(postmaster, SIGCONT); });
    m_program->start(false);
    RecordListModel& model = *m_program->window().recordModel();
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 1, 10000);
    QVERIFY(!m_program->workbench().browser().isRefreshing());
    QVERIFY(!m_db->changes().isListening());
    QVERIFY(colleague.execute(QStringLiteral("insert into main_qvzt_com (addtime, yps, tel) values (?, ?, ?)"),
                              {QStringLiteral("2026-12-19"), QStringLiteral("后到"), QStringLiteral("2")}));
    resume.dismiss();
    QCOMPARE(::kill(postmaster, SIGCONT), 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_db->changes().isListening(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 2, 10000);
    QCOMPARE(model.cellText(0, 6), QStringLiteral("后到"));
}

void TestTeamMode::commandsRunWhileALiveReadHangs()
{
    RecordStore admin;
    const QString database = createDatabase(admin);
    QVERIFY(!database.isEmpty());
    writeConfig(m_server->connectionString(database).toUtf8());
    QVERIFY(startWindow());
    QTRY_VERIFY(!m_program->browser().isRefreshing());
    RecordStore colleague;
    QVERIFY(colleague.openServer(m_server->connectionString(database)));
    // Inserts a record over the colleague's connection and returns its id, or 0 on failure, so
    // that the list can be checked for this very record.
    const auto colleagueAdds = [&colleague](const QString& applicant) -> qint64 {
        StoreRows rows = colleague.query(
            QStringLiteral("insert into main_qvzt_com (addtime, yps, tel) values (?, ?, ?) returning id"),
            {QStringLiteral("2026-12-19"), applicant, QStringLiteral("13812345678")});
        return rows.start() && rows.moveNext() ? rows.integerAt(0) : 0;
    };
    RecordListModel& model = *m_program->window().recordModel();
    const qint64 first = colleagueAdds(QStringLiteral("同事甲"));
    // The record reaches the list without any command in the window, so the live refresh has read
    // at least once and its connection can be looked up next.
    QTRY_COMPARE_WITH_TIMEOUT(model.idAt(0), first, 10000);

    // The latch: the server process reading for the live refresh stops, so the
    // next colleague's write is read half-way and no further.
    StoreRows reader = admin.query(QStringLiteral("select pid from pg_stat_activity where datname = ? and "
                                                  "application_name = 'tarsin-reader'"),
                                   {database});
    QVERIFY(reader.start() && reader.moveNext());
    const int readerPid = int(reader.integerAt(0));
    // Both conditions matter for the signal below: kill() with 0 would stop the test's own process
    // group, and stopping the window's main connection would block the very save that is to be
    // shown as free.
    QVERIFY(readerPid > 0 && readerPid != StoreAccess::serverProcess(*m_db));
    // A stopped process keeps its connection open but sends nothing, so the reader waits instead
    // of seeing an error.
    QCOMPARE(::kill(readerPid, SIGSTOP), 0);
    // Wakes the process if a check ends the test early, so that it is not left stopped for the
    // window's teardown and the server's shutdown.
    auto resume = qScopeGuard([readerPid] { ::kill(readerPid, SIGCONT); });
    QVERIFY(m_program->browser().isRefreshing() == false);
    const qint64 second = colleagueAdds(QStringLiteral("同事乙"));
    // The refresh has begun and cannot end while its server process is stopped.
    QTRY_VERIFY_WITH_TIMEOUT(m_program->browser().isRefreshing(), 10000);
    QElapsedTimer hung;
    hung.start();

    // A save and a search meanwhile run at once: neither waits for the read,
    // which would hold them until the server's answer is given up on.
    RecordSave::Form form;
    form.date = QDate(2026, 12, 19);
    form.applicant = QStringLiteral("本人");
    form.tel = QStringLiteral("13900001111");
    QCOMPARE(RecordSave::save(*m_db, EditorMode::Add, 0, RecordSave::values(form)), RecordSave::Outcome::Saved);
    // Set up just before the search, so a refresh counted here ended after the save.
    QSignalSpy finished(&m_program->browser(), &RecordBrowser::refreshFinished);
    m_program->window().statusAction(0)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 10000);
    // The colleague's two records and the one just saved. The second of the colleague's, which the
    // hung read could not deliver, comes in through the search and stands below the user's own.
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.idAt(1), second);
    // Had either step waited for the hung read, at least the full answer limit would have passed.
    QVERIFY2(hung.elapsed() < PgWait::answerMilliseconds, qPrintable(QString::number(hung.elapsed())));

    // Once the server answers again, the list is whole and nothing is marked.
    resume.dismiss();
    QCOMPARE(::kill(readerPid, SIGCONT), 0);
    const qint64 third = colleagueAdds(QStringLiteral("同事丙"));
    // A further write shows that the live refresh works again after the hang and has not merely
    // ended.
    QTRY_COMPARE_WITH_TIMEOUT(model.idAt(0), third, 15000);
    QTRY_VERIFY(!m_program->browser().isRefreshing());
    QCOMPARE(model.rowCount(), 4);
    QVERIFY(!m_program->window().rightStatus()->text().contains(RecordBrowser::liveInterruptedText()));
}

void TestTeamMode::ownWritesPlacedInASortedList_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("sortColumn");
    QTest::newRow("add, sorted by date") << QStringLiteral("add") << 2;
    QTest::newRow("change, sorted by applicant") << QStringLiteral("change") << 6;
    QTest::newRow("delete, sorted by date") << QStringLiteral("delete") << 2;
    QTest::newRow("add, default order") << QStringLiteral("add") << 0;
}

// The saver's own window places what it wrote, as a colleague's list does,
// and shows what the list refresh would: rows, order and statistics line.
void TestTeamMode::ownWritesPlacedInASortedList()
{
    QFETCH(QString, command);
    QFETCH(int, sortColumn);
    RecordStore admin;
    const QString database = createDatabase(admin);
    QVERIFY(!database.isEmpty());
    writeConfig(m_server->connectionString(database).toUtf8());
    {
        RecordStore filler;
        QVERIFY(filler.openServer(m_server->connectionString(database)));
        QVERIFY(TeamDatabase::prepare(filler) == TeamDatabase::Prepared::Ready);
        QVERIFY(filler.execute(QStringLiteral(
            "insert into main_qvzt_com (addtime, yps, tel, yndg, yngs) select format('2024-03-%s', "
            "lpad((i % 20 + 1)::text, 2, '0')), '应聘者' || (i % 9), '138' || i, case when i % 3 = 0 then '是' "
            "else '否' end, case when i % 4 = 0 then '是' else '否' end from generate_series(1, 40) i")));
    }
    QVERIFY(startWindow());
    QVERIFY(m_program->waitIdle());
    QTRY_VERIFY(m_db->changes().isListening());
    RecordBrowser& browser = m_program->browser();
    if (sortColumn > 0) {
        m_program->workbench().viewCommands().headerClicked(sortColumn);
        QVERIFY(m_program->waitIdle());
    }
    MainWindow& window = m_program->window();
    RecordListModel& model = *window.recordModel();
    QCOMPARE(model.rowCount(), 40);
    window.recordList()->selectRow(20);
    const qint64 chosen = model.idAt(20);

    QSignalSpy started(&browser, &RecordBrowser::refreshStarted);
    QSignalSpy applied(&browser, &RecordBrowser::touchedApplied);
    if (command == QLatin1String("delete")) {
        m_prompts.queueAnswer(true);
        window.triggerToolbarButton(MainWindow::DeleteButton);
    } else {
        whenModal<RecordEditor>([](RecordEditor* editor) {
            editor->findChild<QDateEdit*>(QStringLiteral("日期框1"))->setDate(QDate(2024, 3, 7));
            editor->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("应聘者4"));
            editor->findChild<QLineEdit*>(QStringLiteral("编辑框2"))->setText(QStringLiteral("13999"));
            editor->findChild<QCheckBox*>(QStringLiteral("选择框1"))->setChecked(true);
            QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
        });
        window.triggerToolbarButton(command == QLatin1String("add") ? MainWindow::AddButton
                                                                   : MainWindow::ChangeButton);
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }
    QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 1, 10000);
    QVERIFY(m_program->waitIdle());
    QCOMPARE(started.count(), 0);
    QCOMPARE(model.rowCount(), command == QLatin1String("delete") ? 39 : command == QLatin1String("add") ? 41 : 40);
    if (command == QLatin1String("change")) {
        StoreRows changed =
            m_db->query(QStringLiteral("select count(*) from main_qvzt_com where id = ? and tel = '13999'"), {chosen});
        QVERIFY(changed.start() && changed.moveNext());
        QCOMPARE(changed.integerAt(0), 1);
    }

    const ListStatement statement = ListStatements::build(browser.state(), window.fromDatePicker()->date(),
                                                          window.toDatePicker()->date(), m_db->dialect());
    QList<qint64> expected;
    const RecordReader::Summary summary =
        RecordReader::read(*m_db, statement, [&expected](QList<qint64>&& batch) { expected.append(batch); });
    QVERIFY(summary.opened);
    QCOMPARE(model.ids(), expected);
    QCOMPARE(window.rightStatus()->text(),
             ListStatements::statisticsLine(summary.total, summary.arrived, summary.tracked));
}

QTEST_MAIN(TestTeamMode)
#include "tst_TeamMode.moc"
