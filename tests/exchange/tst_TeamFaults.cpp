#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <atomic>
#include <functional>
#include <thread>

#include "PgTestServer.h"
#include "StoreAccess.h"
#include "browser/ListStatement.h"
#include "browser/RecordReader.h"
#include "editing/RecordSave.h"
#include "exchange/CsvExporter.h"
#include "exchange/CsvImporter.h"
#include "common/GbkCodec.h"
#include "store/RecordStatements.h"
#include "store/RecordStore.h"
#include "store/PgWait.h"
#include "store/TeamDatabase.h"

// The team's server going away while the program runs: the command that meets
// it fails and says so, nothing is written twice or half, and the next command
// after the server is back works again.

namespace {

constexpr int fileLines = 5000;

QString applicant(int i)
{
    return QStringLiteral("应聘者%1").arg(i);
}

QString telephone(int i)
{
    return QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
}

// Every fourth applicant is stored before the import, so the file both adds and updates.
bool storedBefore(int i)
{
    return i % 4 == 0;
}

// The nine column values, addtime to yngs, joined for comparison.
QString newValues(int i)
{
    return QStringList{QStringLiteral("2025-03-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                       QStringLiteral("新主体%1").arg(i % 9),
                       QStringLiteral("邀约%1").arg(i % 5),
                       applicant(i),
                       telephone(i),
                       QStringLiteral("面试%1").arg(i % 4),
                       i % 3 == 0 ? QStringLiteral("是") : QStringLiteral("否"),
                       QStringLiteral("导入的备注%1").arg(i),
                       i % 2 == 0 ? QStringLiteral("是") : QStringLiteral("否")}
        .join(QLatin1Char('|'));
}

QString oldValues(int i)
{
    return QStringList{QStringLiteral("2020-01-01"),
                       QStringLiteral("旧主体"),
                       QStringLiteral("旧邀约"),
                       applicant(i),
                       telephone(i),
                       QStringLiteral("旧面试"),
                       QStringLiteral("否"),
                       QStringLiteral("旧备注"),
                       QStringLiteral("否")}
        .join(QLatin1Char('|'));
}

QByteArray importFile(int lines = fileLines)
{
    QByteArray bytes = CsvExporter::headerBytes();
    for (int i = 0; i < lines; ++i) {
        const QStringList v = newValues(i).split(QLatin1Char('|'));
        const QString line = QStringLiteral("3月,%1,周一,%2,%3,%4,%5,%6,%7,%8,%9\r\n")
                                 .arg(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
        bytes += Gbk::encode(line);
    }
    return bytes;
}

// Every stored row by applicant, its nine values joined as above.
QHash<QString, QStringList> storedRows(RecordStore& db)
{
    QHash<QString, QStringList> rows;
    StoreRows set = db.query(
        QStringLiteral("select addtime, zt, yys, yps, tel, msr, yndg, bs, yngs from main_qvzt_com order by id"));
    if (!set.rewind())
        return rows;
    const QStringList columns{"addtime", "zt", "yys", "yps", "tel", "msr", "yndg", "bs", "yngs"};
    while (set.moveNext()) {
        QStringList values;
        for (const QString& column : columns)
            values << set.readText(column);
        rows[values[3]].append(values.join(QLatin1Char('|')));
    }
    return rows;
}

// Applicant i, arrived and not tracked.
bool addArrived(RecordStore& db, int i)
{
    return db.execute(QStringLiteral("insert into main_qvzt_com (yps, tel, yndg, yngs) values (?, ?, ?, ?)"),
                      {applicant(i), telephone(i), QStringLiteral("是"), QStringLiteral("否")});
}

// The number of server processes waiting for an advisory lock.
int lockWaiters(const QString& connection)
{
    RecordStore watcher;
    if (!watcher.openServer(connection))
        return -1;
    StoreRows set =
        watcher.query(QStringLiteral("select count(*) as n from pg_locks where locktype = 'advisory' and not granted"));
    return set.rewind() && set.moveNext() ? int(set.readInteger(u"n")) : -1;
}

// Polls on a thread of its own, where the QTRY_ macros cannot run; the wait ends
// as soon as the condition holds.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 60000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

}  // namespace

class TestTeamFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void importStopsWhereTheServerWent_data();
    void importStopsWhereTheServerWent();
    void aLineTheServerRefusesFailsAlone();
    void saveFailsOnceThenWorks_data();
    void saveFailsOnceThenWorks();
    void refusedWriteIsNamed_data();
    void refusedWriteIsNamed();
    void refreshFailsOnceThenWorks_data();
    void refreshFailsOnceThenWorks();
    void hangingServerFailsWithinTheBound_data();
    void hangingServerFailsWithinTheBound();
    void silentListenerFailsWithinTheBound();

private:
    enum class Loss { StopBetweenLines, StopDuringLockWait, KillDuringLockWait, KillWhileRunning };
    bool loseServer(Loss loss);
    void restartServer();

    std::unique_ptr<PgTestServer> m_server;
    RecordStore m_db;
};

void TestTeamFaults::initTestCase()
{
    m_server = std::make_unique<PgTestServer>();
    QVERIFY2(m_server->isValid(), qPrintable(m_server->errorText()));
}

void TestTeamFaults::init()
{
    if (!m_server->isValid())
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    QVERIFY2(m_db.openServer(m_server->connectionString()), qPrintable(m_db.lastError()));
    QVERIFY(m_db.execute(QStringLiteral("drop table if exists main_qvzt_com")));
    QCOMPARE(TeamDatabase::prepare(m_db), TeamDatabase::Prepared::Ready);
}

void TestTeamFaults::cleanup()
{
    m_db.close();
}

bool TestTeamFaults::loseServer(Loss loss)
{
    if (loss == Loss::KillDuringLockWait || loss == Loss::KillWhileRunning)
        return m_server->kill();
    return m_server->stop();
}

void TestTeamFaults::restartServer()
{
    QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
}

void TestTeamFaults::importStopsWhereTheServerWent_data()
{
    QTest::addColumn<int>("loss");
    QTest::newRow("server stopped between two lines") << int(Loss::StopBetweenLines);
    QTest::newRow("server stopped while a line waits for its lock") << int(Loss::StopDuringLockWait);
    QTest::newRow("postmaster killed while a line waits for its lock") << int(Loss::KillDuringLockWait);
    QTest::newRow("postmaster killed wherever the import is") << int(Loss::KillWhileRunning);
}

void TestTeamFaults::importStopsWhereTheServerWent()
{
    QFETCH(int, loss);
    const Loss how = Loss(loss);
    // Not a multiple of any group size: the import commits its lines in groups,
    // and the loss must not fall on a group's edge by luck.
    constexpr int lossAtLine = 2437;

    QVERIFY(m_db.execute(QStringLiteral("begin")));
    for (int i = 0; i < fileLines; ++i) {
        if (!storedBefore(i))
            continue;
        QVariantList values;
        for (const QString& value : oldValues(i).split(QLatin1Char('|')))
            values << value;
        QVERIFY(m_db.execute(QStringLiteral("insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, "
                                            "yngs) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                             values));
    }
    QVERIFY(m_db.execute(QStringLiteral("commit")));

    // A colleague holding the lock of one applicant keeps the import inside that
    // line's transaction until the server goes.
    RecordStore colleague;
    if (how == Loss::StopDuringLockWait || how == Loss::KillDuringLockWait) {
        QVERIFY(colleague.openServer(m_server->connectionString()));
        QVERIFY(colleague.execute(QStringLiteral("begin")));
        QVERIFY(colleague.execute(QStringLiteral("select pg_advisory_xact_lock(hashtextextended(?, 0))"),
                                  {applicant(lossAtLine) + QChar(0x1f) + telephone(lossAtLine)}));
    }

    std::atomic_int counted{0};
    int countedAtLoss = -1;
    std::atomic_bool waited{true};
    std::atomic_bool lost{false};
    std::thread loser;
    if (how == Loss::StopDuringLockWait || how == Loss::KillDuringLockWait) {
        loser = std::thread([&] {
            waited = waitFor([&] { return lockWaiters(m_server->connectionString()) == 1; });
            lost = loseServer(how);
        });
    } else if (how == Loss::KillWhileRunning) {
        loser = std::thread([&] {
            waited = waitFor([&] { return counted.load() >= 1000; });
            lost = loseServer(how);
        });
    }

    CsvImporter importer(m_db);
    const CsvImporter::Result result = importer.run(importFile(), [&](const CsvImporter::Counts& counts) {
        counted.store(counts.added + counts.addFailed + counts.updated + counts.updateFailed);
        if (how == Loss::StopBetweenLines && countedAtLoss < 0 && counted.load() >= lossAtLine) {
            countedAtLoss = counted.load();
            lost = loseServer(how);
        }
    });
    if (loser.joinable())
        loser.join();
    colleague.close();
    QVERIFY(waited.load());
    QVERIFY2(lost.load(), qPrintable(m_server->errorText()));
    const CsvImporter::Counts counts = importer.counts();

    // It stops at the line that found the server gone, which alone counts as
    // failed; what was counted before it is all that was applied.
    QCOMPARE(result, CsvImporter::Result::ConnectionLost);
    const int applied = counts.added + counts.updated;
    QCOMPARE(counts.addFailed + counts.updateFailed, 1);
    QCOMPARE(counted.load(), applied + 1);
    QVERIFY2(applied < fileLines - 1, qPrintable(counts.statusText()));
    if (how == Loss::StopBetweenLines)
        QCOMPARE(applied, countedAtLoss);
    // The line whose lock a colleague held was never counted.
    if (how == Loss::StopDuringLockWait || how == Loss::KillDuringLockWait)
        QVERIFY2(applied <= lossAtLine, qPrintable(counts.statusText()));
    int expectedAdded = 0;
    for (int i = 0; i < applied; ++i)
        expectedAdded += storedBefore(i) ? 0 : 1;
    QCOMPARE(counts.added, expectedAdded);

    // Back again: the same database object reaches the server at its next command.
    restartServer();
    QHash<QString, QStringList> rows = storedRows(m_db);
    QVERIFY2(!rows.isEmpty(), qPrintable(m_db.lastError()));
    for (int i = 0; i < fileLines; ++i) {
        const QStringList found = rows.value(applicant(i));
        // Every counted line is stored once, whole; the line that failed is
        // either wholly written or not at all; the lines after it are untouched.
        // A server killed anywhere may have died with a group's commit sent but
        // not answered: that group, never counted, may or may not be stored.
        const int inDoubt = how == Loss::KillWhileRunning ? CsvImporter::groupLines : 1;
        QStringList allowed;
        if (i < applied)
            allowed = {newValues(i)};
        else if (i < applied + inDoubt)
            allowed = {newValues(i), oldValues(i)};
        else
            allowed = {oldValues(i)};
        if (!storedBefore(i) && i >= applied) {
            QVERIFY2(found.size() <= 1, qPrintable(applicant(i)));
            if (i >= applied + inDoubt)
                QVERIFY2(found.isEmpty(), qPrintable(applicant(i)));
        } else {
            QCOMPARE(found.size(), 1);
        }
        for (const QString& row : found)
            QVERIFY2(allowed.contains(row), qPrintable(row));
    }

    // The same file imported again completes it: every applicant once, with the file's values.
    CsvImporter again(m_db);
    QCOMPARE(again.run(importFile()), CsvImporter::Result::Applied);
    QCOMPARE(again.counts().added + again.counts().updated, fileLines);
    QCOMPARE(again.counts().addFailed + again.counts().updateFailed, 0);
    rows = storedRows(m_db);
    QCOMPARE(rows.size(), fileLines);
    for (int i = 0; i < fileLines; ++i)
        QCOMPARE(rows.value(applicant(i)), QStringList{newValues(i)});
}

void TestTeamFaults::aLineTheServerRefusesFailsAlone()
{
    // Lines far apart, in different groups of lines committed together, and one
    // in the very last group. A zero character is refused on its way to the
    // server: the line fails, and its group's other lines must not fail with it.
    constexpr int lines = 1500;
    const QList<int> refused{3, 777, lines - 1};
    QByteArray file = importFile(lines);
    QList<QByteArray> split = file.split('\n');
    for (int i : refused) {
        QByteArray& line = split[i + 1];  // after the header line
        const QByteArray remark = Gbk::encode(QStringLiteral("导入的备注%1").arg(i));
        QVERIFY(line.contains(remark));
        line.replace(remark, remark + '\0');
    }
    file = split.join('\n');

    std::atomic_int reported{0};
    CsvImporter importer(m_db);
    QCOMPARE(importer.run(file, [&](const CsvImporter::Counts& counts) {
        reported.store(counts.added + counts.addFailed + counts.updated + counts.updateFailed);
    }),
             CsvImporter::Result::Applied);
    const CsvImporter::Counts& counts = importer.counts();
    QCOMPARE(counts.added, lines - int(refused.size()));
    QCOMPARE(counts.addFailed, int(refused.size()));
    QCOMPARE(counts.updated + counts.updateFailed, 0);
    QCOMPARE(reported.load(), lines);

    const QHash<QString, QStringList> rows = storedRows(m_db);
    QCOMPARE(rows.size(), lines - int(refused.size()));
    for (int i = 0; i < lines; ++i) {
        if (refused.contains(i))
            QVERIFY2(!rows.contains(applicant(i)), qPrintable(applicant(i)));
        else
            QCOMPARE(rows.value(applicant(i)), QStringList{newValues(i)});
    }
}

void TestTeamFaults::saveFailsOnceThenWorks_data()
{
    QTest::addColumn<bool>("downAtSave");
    QTest::newRow("server restarted while the editor was open") << false;
    QTest::newRow("server down at the save") << true;
}

void TestTeamFaults::saveFailsOnceThenWorks()
{
    QFETCH(bool, downAtSave);
    RecordSave::Form form;
    form.date = QDate(2025, 3, 5);
    form.applicant = QStringLiteral("张三");
    form.tel = QStringLiteral("13800000000");
    const Record values = RecordSave::values(form);
    // The connection is up and idle when the server goes.
    QCOMPARE(RecordStatements::countApplicant(m_db, values.yps, values.tel), 0);

    QVERIFY(m_server->stop());
    if (!downAtSave) {
        // The server ended the idle connection on its way down; the save finds
        // that before it sends anything and connects anew.
        restartServer();
        QCOMPARE(RecordSave::save(m_db, EditorMode::Add, 0, values), RecordSave::Outcome::Saved);
        QCOMPARE(RecordStatements::countApplicant(m_db, values.yps, values.tel), 1);
        return;
    }
    // Nothing the user typed is at fault: the message says it was the server.
    const RecordSave::Outcome failed = RecordSave::save(m_db, EditorMode::Add, 0, values);
    QCOMPARE(failed, RecordSave::Outcome::Unreachable);
    QCOMPARE(RecordSave::message(failed), QStringLiteral("保存失败，无法连接团队数据库服务器，请稍后再试！"));
    restartServer();

    QCOMPARE(RecordSave::save(m_db, EditorMode::Add, 0, values), RecordSave::Outcome::Saved);
    QCOMPARE(RecordStatements::countApplicant(m_db, values.yps, values.tel), 1);
    QCOMPARE(RecordSave::save(m_db, EditorMode::Add, 0, values), RecordSave::Outcome::Duplicate);
}

void TestTeamFaults::refusedWriteIsNamed_data()
{
    QTest::addColumn<QString>("refusal");   // run on the editor's connection before the save
    QTest::addColumn<int>("expected");      // RecordSave::Outcome
    QTest::newRow("read-only server")
        << "set default_transaction_read_only = on" << int(RecordSave::Outcome::Refused);
    QTest::newRow("user without the right to write")
        << "set role reader" << int(RecordSave::Outcome::Refused);
    // A refusal of the input itself stays the input's.
    QTest::newRow("value the table refuses")
        << "alter table main_qvzt_com add constraint short_tel check (length(tel) < 5)"
        << int(RecordSave::Outcome::Failed);
}

void TestTeamFaults::refusedWriteIsNamed()
{
    QFETCH(QString, refusal);
    QFETCH(int, expected);
    QVERIFY(m_db.execute(QStringLiteral("drop role if exists reader")));
    QVERIFY(m_db.execute(QStringLiteral("create role reader")));
    QVERIFY(m_db.execute(QStringLiteral("grant select on main_qvzt_com to reader")));
    const auto dropReader = qScopeGuard([this] {
        m_db.execute(QStringLiteral("reset role"));
        m_db.execute(QStringLiteral("drop owned by reader"));
        m_db.execute(QStringLiteral("drop role reader"));
    });
    RecordSave::Form form;
    form.date = QDate(2025, 3, 5);
    form.applicant = QStringLiteral("张三");
    form.tel = QStringLiteral("13800000000");
    QVERIFY(m_db.execute(refusal));

    const RecordSave::Outcome outcome = RecordSave::save(m_db, EditorMode::Add, 0, RecordSave::values(form));
    QCOMPARE(int(outcome), expected);
    const QString message = RecordSave::message(outcome);
    QVERIFY2(message.startsWith(QStringLiteral("保存失败，")), qPrintable(message));
    if (outcome == RecordSave::Outcome::Refused)
        QVERIFY2(message.contains(QStringLiteral("拒绝写入")), qPrintable(message));
    else
        QCOMPARE(message, QStringLiteral("保存失败，请检查输入的内容再重试！"));
    QVERIFY(m_db.execute(QStringLiteral("reset all")));
    QVERIFY(m_db.execute(QStringLiteral("reset role")));
    QCOMPARE(RecordStatements::countApplicant(m_db, form.applicant, form.tel), 0);
}

void TestTeamFaults::refreshFailsOnceThenWorks_data()
{
    QTest::addColumn<QString>("loss");
    QTest::newRow("server down at the refresh") << "down";
    QTest::newRow("server restarted before the refresh") << "restarted";
    QTest::newRow("administrator ended the connection") << "terminated";
}

void TestTeamFaults::refreshFailsOnceThenWorks()
{
    QFETCH(QString, loss);
    for (int i = 0; i < 3; ++i)
        QVERIFY(addArrived(m_db, i));
    const ListStatement statement = ListStatements::build(ViewState(), {}, {}, m_db.dialect());
    int listed = 0;
    const auto sink = [&listed](QList<qint64>&& ids) { listed += int(ids.size()); };

    if (loss == "terminated") {
        // As a live refresh after the server ended the window's connections:
        // it must not pop up "记录集没打开！" by itself but connect anew and read.
        RecordStore admin;
        QVERIFY(admin.openServer(m_server->connectionString()));
        const int pid = StoreAccess::serverProcess(m_db);
        QVERIFY(pid != 0);
        QVERIFY(admin.execute(QStringLiteral("select pg_terminate_backend(?::integer)"), {pid}));
        QTRY_COMPARE_WITH_TIMEOUT(
            RecordStatements::countRows(admin, QStringLiteral("select pid from pg_stat_activity where pid = ?::integer"), {pid}),
            0, 30000);
    } else {
        QVERIFY(m_server->stop());
        if (loss == "restarted")
            restartServer();
    }
    if (loss == "down") {
        // The refresh that meets no server reports the record set as not open
        // ("记录集没打开！"); the next one, with the server back, lists everything.
        QVERIFY(!RecordReader::read(m_db, statement, sink).opened);
        QCOMPARE(listed, 0);
        restartServer();
    }
    const RecordReader::Summary summary = RecordReader::read(m_db, statement, sink);
    QVERIFY(summary.opened);
    QCOMPARE(summary.total, 3);
    QCOMPARE(summary.arrived, 3);
    QCOMPARE(listed, 3);
}

void TestTeamFaults::hangingServerFailsWithinTheBound_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("save in the editor") << "save";
    QTest::newRow("list refresh") << "refresh";
    QTest::newRow("delete") << "delete";
}

void TestTeamFaults::hangingServerFailsWithinTheBound()
{
    QFETCH(QString, command);
    QVERIFY(addArrived(m_db, 1));
    const ListStatement statement = ListStatements::build(ViewState(), {}, {}, m_db.dialect());
    RecordSave::Form form;
    form.date = QDate(2025, 3, 5);
    form.applicant = QStringLiteral("张三");
    form.tel = QStringLiteral("13800000000");
    // True when the command went through.
    const auto run = [&] {
        if (command == "save")
            return RecordSave::save(m_db, EditorMode::Add, 0, RecordSave::values(form)) == RecordSave::Outcome::Saved;
        if (command == "refresh")
            return RecordReader::read(m_db, statement, [](QList<qint64>&&) {}).opened;
        return m_db.execute(QStringLiteral("delete from main_qvzt_com where yps = ?"), {applicant(1)});
    };

    // A stopped server still takes the connection's bytes: only a deadline of
    // the program's own ends the wait.
    QVERIFY2(m_server->pause(), qPrintable(m_server->errorText()));
    auto resume = qScopeGuard([this] { m_server->resume(); });
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!run());
    const qint64 first = waited.elapsed();
    QVERIFY2(first < PgWait::answerMilliseconds + 3000, qPrintable(QString::number(first)));
    QVERIFY(m_db.connectionLost());
    // The next command tries again, and waits no longer; the editor says it
    // was the server.
    waited.restart();
    if (command == "save")
        QCOMPARE(RecordSave::save(m_db, EditorMode::Add, 0, RecordSave::values(form)),
                 RecordSave::Outcome::Unreachable);
    else
        QVERIFY(!run());
    QVERIFY2(waited.elapsed() < PgWait::connectMilliseconds + 3000, qPrintable(QString::number(waited.elapsed())));

    resume.dismiss();
    QVERIFY(m_server->resume());
    QVERIFY(run());
    QCOMPARE(RecordStatements::countApplicant(m_db, form.applicant, form.tel), command == "save" ? 1 : 0);
    QCOMPARE(RecordStatements::countApplicant(m_db, applicant(1), telephone(1)), command == "delete" ? 0 : 1);
}

void TestTeamFaults::silentListenerFailsWithinTheBound()
{
    // Takes connections and never says a word, like a server that hangs at once.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    RecordStore db;
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!db.openServer(QStringLiteral("host=127.0.0.1 port=%1 dbname=hr user=zhang").arg(silent.serverPort())));
    QVERIFY2(waited.elapsed() < PgWait::connectMilliseconds + 3000, qPrintable(QString::number(waited.elapsed())));
    QVERIFY(!db.isOpen());
    QVERIFY2(db.lastError().contains(QStringLiteral("timeout")), qPrintable(db.lastError()));
    // A statement on it tries once more, within the same bound.
    waited.restart();
    QVERIFY(!db.execute(QStringLiteral("select 1")));
    QVERIFY2(waited.elapsed() < PgWait::connectMilliseconds + 3000, qPrintable(QString::number(waited.elapsed())));
}

QTEST_GUILESS_MAIN(TestTeamFaults)
#include "tst_TeamFaults.moc"
