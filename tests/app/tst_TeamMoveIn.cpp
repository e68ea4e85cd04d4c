/*
 * Checks the move of a local database file into a PostgreSQL team database end to end: success,
 * refusal, failure part-way, bad sources, command-line handling and the built program itself. One
 * server serves the whole run, while each test function or data row gets a newly created team
 * database and its own source database. A test usually fills the source, runs the move, and then
 * compares the exit code, the message and what the team side holds. Refused or failed moves must
 * leave the team side as it was, so those tests also read back records or lists, not just the
 * message.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "FileHash.h"
#include "PgTestServer.h"
#include "RecordRows.h"
#include "TestDatabase.h"
#include "app/MoveInCommand.h"
#include "app/TeamMoveIn.h"
#include "editing/ValueListFile.h"
#include "editing/ValueListTable.h"
#include "store/RecordStatements.h"
#include "store/TeamDatabase.h"

// Moving a recruiter's embedded database and value lists into an empty team
// database, by the command line the program offers for it.
class TestTeamMoveIn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name: initTestCase runs once before the tests, while init and
    // cleanup run around each test function and, where there is a _data slot, around each of its
    // rows.
    void initTestCase();
    void init();
    void cleanup();

    void movesEverythingExactly_data();
    void movesEverythingExactly();
    void refusesTeamTableWithRecords();
    void refusesTeamListWithEntries();
    void failureHalfWayKeepsNothing();
    void zeroCharacterIsNamed_data();
    void zeroCharacterIsNamed();
    void unreadableSource_data();
    void unreadableSource();
    void commandLine_data();
    void commandLine();
    void programMovesInWithoutWindow();

private:
    // Depends on m_round, so it names the current round's database only after init has counted up.
    QString connection() const { return m_server->connectionString(QStringLiteral("m%1").arg(m_round)); }
    // Goes through the same argument parsing as the program, with the program name as the first
    // argument. The explicit --server means no configuration file is needed in m_dataFolder.
    MoveInCommand::Result moveIn(const QString& source) const
    {
        return MoveInCommand::run({"tarsin", "--move-in", source, "--server", connection()}, m_dataFolder.path());
    }
    void fillSource();
    QList<QStringList> teamRows();

    // Declared before the two stores because members are destroyed in reverse order: the stores go
    // first, while the server object still exists.
    std::unique_ptr<PgTestServer> m_server;
    // Connected with the server's default connection string and used to create the databases that
    // m_team then opens.
    RecordStore m_admin;
    RecordStore m_team;
    std::unique_ptr<TestDatabase> m_source;
    QTemporaryDir m_dataFolder;
    // Counts rounds and gives each one its database name: m1 for the first, m2 for the next.
    int m_round = 0;
};

void TestTeamMoveIn::initTestCase()
{
    m_server = std::make_unique<PgTestServer>();
    QVERIFY2(m_server->isValid(), qPrintable(m_server->errorText()));
    QVERIFY2(m_admin.openServer(m_server->connectionString()), qPrintable(m_admin.lastError()));
}

void TestTeamMoveIn::init()
{
    // Counting up must come first, since both the create statement and connection() use the
    // number. The database has to exist before m_team can connect to it.
    ++m_round;
    QVERIFY(m_admin.execute(QStringLiteral("create database m%1").arg(m_round)));
    QVERIFY2(m_team.openServer(connection()), qPrintable(m_team.lastError()));
    m_source = std::make_unique<TestDatabase>();
    QVERIFY(m_source->isValid());
}

void TestTeamMoveIn::cleanup()
{
    // The round's database is not dropped here. The next round is unaffected because it gets a new
    // name, and m_team is the same object, opened again on that name.
    m_team.close();
    m_source.reset();
}

// Records with gaps in their ids, NULLs beside empty texts, quotes, commas and
// characters outside the basic plane; two of the three lists.
void TestTeamMoveIn::fillSource()
{
    // This first record takes id 1 and is deleted below, which leaves ids 2, 3 and 1000: three
    // records, the count other tests expect in messages and tables.
    QVERIFY(m_source->add("2024-03-05", "张三", "13800000001", "是", "否"));
    QVERIFY(m_source->add(QVariant(), QString(), "邀约乙", "李四", QVariant(), "面试乙", QVariant(),
                          "it's, \"引号\" 𠀀", QVariant()));
    // The date is spelled differently from the others, so a move that tidied dates would no longer
    // match the source rows.
    QVERIFY(m_source->add("2024/3/6", "王五", "13800000003"));
    QVERIFY(m_source->db().execute("delete from main_qvzt_com where id = 1"));
    // The id is given explicitly to make a wide gap. Columns left out of the statement are not set
    // here, while tel gets an empty text.
    QVERIFY(m_source->db().execute("insert into main_qvzt_com (id, addtime, yps, tel, bs) values (?, ?, ?, ?, ?)",
                                   {1000, "2025-01-01", "赵六", "", "a,b〓c"}));
    QVERIFY(ValueListFile::write(ValueListFile::path(m_source->programDir(), "主体"), u"甲公司\r\n乙公司\r\n"));
    // The blank line, the trailing space and the missing final line break make any trimming or
    // line-by-line rewriting show up when the list is read back.
    QVERIFY(ValueListFile::write(ValueListFile::path(m_source->programDir(), "邀约者"), u"小王\r\n\r\n小李 "));
}

QList<QStringList> TestTeamMoveIn::teamRows()
{
    return recordRows(m_team);
}

void TestTeamMoveIn::movesEverythingExactly_data()
{
    QTest::addColumn<bool>("programStillOpen");
    QTest::newRow("file closed") << false;
    // The program keeps its file in write-ahead mode; the last record is still in the log.
    QTest::newRow("program still on the file, WAL") << true;
}

void TestTeamMoveIn::movesEverythingExactly()
{
    QFETCH(bool, programStillOpen);
    fillSource();
    if (programStillOpen) {
        QVERIFY(m_source->db().execute("PRAGMA journal_mode=WAL"));
        // With automatic checkpoints off, SQLite does not copy the log into the main file on
        // commit, so the record added next can only be found by a reader that also takes the log
        // into account.
        QVERIFY(m_source->db().execute("PRAGMA wal_autocheckpoint=0"));
        QVERIFY(m_source->add("2024-03-07", "孙七", "13800000007"));
    }
    // Read while the source is still open, because the closed case shuts it just below. In the
    // write-ahead case it stays open, since closing the last connection would normally fold the
    // log back into the file.
    const QList<QStringList> expected = recordRows(m_source->db());
    if (!programStillOpen)
        m_source->db().close();
    const QString source = m_source->path();
    const QByteArray before = fileHash(source);

    const MoveInCommand::Result result = moveIn(source);
    QCOMPARE(result.text, QStringLiteral("已将 %1 条招聘记录和 2 个值列表迁入团队数据库（%2）。")
                              .arg(expected.size())
                              .arg(m_team.where()));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(teamRows(), expected);
    // The main file must be byte for byte the same. In the write-ahead row this would also catch a
    // checkpoint caused by the move.
    QCOMPARE(fileHash(source), before);

    ValueListTable lists(m_team);
    // Starts as Unreadable so that the comparison with Read can only pass if read() really set the
    // state.
    ValueListTable::ReadState state = ValueListTable::ReadState::Unreadable;
    QCOMPARE(lists.read("主体", &state), QStringLiteral("甲公司\r\n乙公司\r\n"));
    QCOMPARE(state, ValueListTable::ReadState::Read);
    QCOMPARE(lists.read("邀约者"), QStringLiteral("小王\r\n\r\n小李 "));
    StoreRows rows = m_team.query("select count(*) as n from tarsin_value_lists");
    QVERIFY(rows.start() && rows.moveNext());
    QCOMPARE(rows.readInteger(u"n"), 2);  // no row for the list that had no file

    // The next record a recruiter adds gets an id above every moved one.
    QVERIFY(RecordStatements::insertRecord(m_team, {"2025-02-02", "", "", "新人", "1", "", "否", "", "否"}));
    // With the file closed, the highest moved id is 1000, so the new record must get 1001.
    // Numbering that still started at 1 would sooner or later run into moved ids.
    QCOMPARE(teamRows().last().first(), QString::number(expected.last().first().toLongLong() + 1));
}

void TestTeamMoveIn::refusesTeamTableWithRecords()
{
    fillSource();
    // The tables must be there before a colleague's record can be inserted, so the team database
    // is prepared here and not left to the move.
    QCOMPARE(TeamDatabase::prepare(m_team), TeamDatabase::Prepared::Ready);
    QVERIFY(RecordStatements::insertRecord(m_team, {"2025-02-02", "", "", "同事的", "1", "", "否", "", "否"}));
    const QList<QStringList> before = teamRows();

    const MoveInCommand::Result result = moveIn(m_source->path());
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.text,
             QStringLiteral("团队数据库（%1）中已有 1 条招聘记录，只能迁入空的团队数据库。未迁入任何数据。")
                 .arg(m_team.where()));
    QCOMPARE(teamRows(), before);
    // The lists are held back as well, although only the record table was occupied. A null and an
    // empty QString compare equal, so this accepts either for a list without content.
    QCOMPARE(ValueListTable(m_team).read("主体"), QString());
}

void TestTeamMoveIn::refusesTeamListWithEntries()
{
    fillSource();
    QCOMPARE(TeamDatabase::prepare(m_team), TeamDatabase::Prepared::Ready);
    QVERIFY(ValueListTable(m_team).write("邀约者", u"同事写的"));

    const MoveInCommand::Result result = moveIn(m_source->path());
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.text,
             QStringLiteral("团队数据库（%1）中的邀约者列表已有内容。未迁入任何数据。").arg(m_team.where()));
    // One occupied list stops the whole move: the empty record table and the other, empty list
    // stay empty too.
    QCOMPARE(teamRows(), QList<QStringList>());
    QCOMPARE(ValueListTable(m_team).read("邀约者"), QStringLiteral("同事写的"));
    QCOMPARE(ValueListTable(m_team).read("主体"), QString());
}

void TestTeamMoveIn::failureHalfWayKeepsNothing()
{
    fillSource();
    for (int i = 0; i < 250; ++i)
        QVERIFY(m_source->add("2024-04-01", QStringLiteral("应聘者%1").arg(i), QString::number(i)));
    // The server's text cannot hold a zero character: the third batch fails
    // after two went through.
    QVERIFY(m_source->db().execute("update main_qvzt_com set bs = ? where yps = ?",
                                   {QStringLiteral("前") + QChar(0) + QStringLiteral("后"), "应聘者220"}));
    QCOMPARE(TeamDatabase::prepare(m_team), TeamDatabase::Prepared::Ready);

    // Uses the class directly, since the command offers no way to set the batch size. The local
    // name hides the helper method moveIn() in this function.
    TeamMoveIn moveIn(m_team);
    // The source holds 3 + 250 = 253 records. In id order 应聘者220 is number 3 + 221 = 224, so with
    // batches of 100 it falls in the third, covering 201 to 253.
    moveIn.setBatchRows(100);
    QCOMPARE(moveIn.run(m_source->path()), TeamMoveIn::Outcome::ZeroInRecord);
    QCOMPARE(moveIn.zeroRecord().applicant, QStringLiteral("应聘者220"));
    QCOMPARE(moveIn.zeroRecord().column, QStringLiteral("bs"));
    QCOMPARE(teamRows(), QList<QStringList>());
    QCOMPARE(ValueListTable(m_team).read("主体"), QString());
    // Nothing moved the numbering either.
    QVERIFY(RecordStatements::insertRecord(m_team, {"2025-02-02", "", "", "新人", "1", "", "否", "", "否"}));
    // The first insert gets id 1 even though two batches had been sent before the failure.
    QCOMPARE(teamRows().first().first(), QStringLiteral("1"));
}

void TestTeamMoveIn::zeroCharacterIsNamed_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("expected");
    // The id is known only once the test has added the record, so <id> stands in for it until
    // then.
    QTest::newRow("in a remark") << "bs" << "记录 <id>（应聘者“应聘者220”）的 bs 列含有空字符（NUL）";
    // Here the applicant's own name holds the zero character, yet the expected message shows it
    // whole: the character is left out and the text after it is kept.
    QTest::newRow("in the applicant") << "yps" << "记录 <id>（应聘者“应聘者220”）的 yps 列含有空字符（NUL）";
}

void TestTeamMoveIn::zeroCharacterIsNamed()
{
    QFETCH(QString, column);
    QFETCH(QString, expected);
    fillSource();
    // Remembers the id that add() returns for applicant 220, which serves both to update that
    // record and to complete the expected message.
    qint64 id = 0;
    for (int i = 0; i < 250; ++i) {
        const qint64 added = m_source->add("2024-04-01", QStringLiteral("应聘者%1").arg(i), QString::number(i));
        QVERIFY(added > 0);
        if (i == 220)
            id = added;
    }
    // The zero character in the middle of the value, where a cut would hide it.
    QVERIFY(m_source->db().execute(QStringLiteral("update main_qvzt_com set %1 = ? where id = ?").arg(column),
                                   {QStringLiteral("应聘者2") + QChar(0) + QStringLiteral("20"), id}));
    QCOMPARE(TeamDatabase::prepare(m_team), TeamDatabase::Prepared::Ready);

    const MoveInCommand::Result result = moveIn(m_source->path());
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.text.startsWith(QString(expected).replace("<id>", QString::number(id))), qPrintable(result.text));
    // It says what to do, and that nothing was moved.
    QVERIFY2(result.text.contains(QStringLiteral("重新迁入")), qPrintable(result.text));
    QVERIFY2(result.text.endsWith(QStringLiteral("未迁入任何数据。")), qPrintable(result.text));
    QCOMPARE(teamRows(), QList<QStringList>());
    QCOMPARE(ValueListTable(m_team).read("主体"), QString());
}

void TestTeamMoveIn::unreadableSource_data()
{
    QTest::addColumn<QString>("name");
    // The two values in angle brackets are markers that the test turns into a folder or a
    // database; other non-empty content is written to the file as it is.
    QTest::addColumn<QByteArray>("content");  // empty: nothing there

    QTest::newRow("missing") << "hrdate.qvzt" << QByteArray();
    QTest::newRow("not a database") << "hrdate.qvzt" << QByteArray("applicant,tel\r\n张三,138\r\n");
    QTest::newRow("a folder") << "folder.qvzt" << QByteArray("<folder>");
    QTest::newRow("a database without the table") << "other.qvzt" << QByteArray("<empty database>");
}

void TestTeamMoveIn::unreadableSource()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    if (content == "<folder>") {
        QVERIFY(QDir(folder.path()).mkdir(name));
    } else if (content == "<empty database>") {
        // A valid database that lacks the record table, so opening it succeeds and the refusal has
        // to come from looking inside.
        RecordStore other;
        QVERIFY(other.open(path, true));
        QVERIFY(other.execute("create table t (x)"));
    } else if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Taken after the setup and including hidden entries, so a new database or side file left by
    // the attempt changes the list.
    const QStringList filesBefore = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden);

    const MoveInCommand::Result result = moveIn(path);
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.text.startsWith(QStringLiteral("无法读取数据库文件：") + QDir::toNativeSeparators(path)),
             qPrintable(result.text));
    // Nothing made where the file was looked for, nothing moved.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden), filesBefore);
    QCOMPARE(teamRows(), QList<QStringList>());
}

void TestTeamMoveIn::commandLine_data()
{
    // Rows are built before init has run for them, when neither the source path nor the round's
    // connection exists. The placeholders <source> and <connection> are filled in by the test.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("serverConf");  // written to date/server.conf; "-": no such file
    QTest::addColumn<QString>("text");        // "<usage>", or the start of the text
    QTest::addColumn<int>("exitCode");

    const QString usage = "<usage>";
    QTest::newRow("no path") << QStringList{"tarsin", "--move-in"} << "-" << usage << 1;
    QTest::newRow("only a server") << QStringList{"tarsin", "--server", "dbname=x"} << "-" << usage << 1;
    QTest::newRow("unknown option") << QStringList{"tarsin", "--move-in", "a.qvzt", "--force", "yes"} << "-" << usage
                                    << 1;
    QTest::newRow("no team database configured") << QStringList{"tarsin", "--move-in", "<source>"} << "-"
                                                 << "没有配置团队数据库：请在 " << 1;
    QTest::newRow("server.conf names the team database")
        << QStringList{"tarsin", "--move-in", "<source>"} << "<connection>"
        << "已将 3 条招聘记录和 2 个值列表迁入" << 0;
    // A host that starts with a slash is taken as a socket folder, so the connection fails locally
    // without any name lookup.
    QTest::newRow("server that is not there, password hidden")
        << QStringList{"tarsin", "--move-in", "<source>", "--server",
                       "host=/nonexistent-socket-folder dbname=x user=u password=geheim"}
        << "-"
        << "无法连接团队数据库服务器：" << 1;
}

void TestTeamMoveIn::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, serverConf);
    QFETCH(QString, text);
    QFETCH(int, exitCode);
    fillSource();
    // No failing row is given this database's connection, so its tables are prepared here for the
    // record count at the end.
    QCOMPARE(TeamDatabase::prepare(m_team), TeamDatabase::Prepared::Ready);
    arguments.replaceInStrings("<source>", m_source->path());
    // A new folder for each row, so a server.conf written for one cannot be picked up by another.
    QTemporaryDir dataFolder;
    if (serverConf != "-") {
        QVERIFY(QDir(dataFolder.path()).mkpath("date"));
        QFile conf(TeamDatabase::configPath(dataFolder.path()));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // The leading # line checks that the reader skips comments and still finds the connection
        // string below.
        conf.write("# 团队数据库\n" + QString(serverConf).replace("<connection>", connection()).toUtf8() + "\n");
    }

    const MoveInCommand::Result result = MoveInCommand::run(arguments, dataFolder.path());
    QCOMPARE(result.exitCode, exitCode);
    if (text == "<usage>")
        QCOMPARE(result.text, QStringLiteral("用法：tarsin --move-in <hrdate.qvzt 的路径> [--server <连接字符串>]"));
    else
        QVERIFY2(result.text.startsWith(text), qPrintable(result.text));
    // Checked for every row, though only the one with the unreachable server has this password in
    // its arguments.
    QVERIFY(!result.text.contains("geheim"));
    QCOMPARE(teamRows().size(), exitCode == 0 ? 3 : 0);
}

void TestTeamMoveIn::programMovesInWithoutWindow()
{
    fillSource();
    m_source->db().close();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display at all: a window would fail to start.
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    // Sets the X11 platform explicitly, so that an inherited choice such as offscreen cannot let a
    // window start without a display.
    environment.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessEnvironment(environment);
    // Runs the built program as a separate process, which covers what the direct calls cannot: the
    // real exit code and which stream carries the text.
    program.start(TARSIN_PROGRAM, {"--move-in", m_source->path(), "--server", connection()});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()).trimmed(),
             QStringLiteral("已将 3 条招聘记录和 2 个值列表迁入团队数据库（%1）。").arg(m_team.where()));
    // These three records are also what makes the second run below fail, so the two runs must stay
    // in this order.
    QCOMPARE(teamRows().size(), 3);

    // A second run is refused, on the error stream, with exit code 1.
    program.start(TARSIN_PROGRAM, {"--move-in", m_source->path(), "--server", connection()});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 1);
    QVERIFY(QString::fromUtf8(program.readAllStandardError()).contains(QStringLiteral("已有 3 条招聘记录")));
}

// Starts the tests with a QCoreApplication, so they need no display. The moc include must follow
// because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTeamMoveIn)
#include "tst_TeamMoveIn.moc"
