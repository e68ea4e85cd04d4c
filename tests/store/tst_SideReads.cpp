#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <future>
#include <thread>

#include "PgTestServer.h"
#include "StoreAccess.h"
#include "TestDatabase.h"
#include "store/RecordChanges.h"
#include "store/RecordStore.h"

// Reads for a live refresh go through the store's sideReads(): a command of
// the window (a save, a delete, a search's walk) runs while such a read is held
// half-way, on both engines; on the team's server the side connection is made
// only when a read comes and given back when idle, so a program left alone
// holds one connection.
class TestSideReads : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commandRunsWhileSideReadIsHeld_data();
    void commandRunsWhileSideReadIsHeld();
    void idleProgramHoldsOneConnection();
    void connectingAgainAsksNothingMore();
};

namespace {

// The server's connections to database, by what they call themselves.
int connections(RecordStore& admin, const QString& database, const QString& application)
{
    StoreRows rows = admin.query(QStringLiteral("select count(*) as n from pg_stat_activity where datname = ? and "
                                                "application_name = ? and backend_type = 'client backend'"),
                                 {database, application});
    return rows.start() && rows.moveNext() ? int(rows.readInteger(u"n")) : -1;
}

}  // namespace

void TestSideReads::commandRunsWhileSideReadIsHeld_data()
{
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("command");
    for (const auto& [engine, name] :
         {std::pair{TestDatabase::Engine::Embedded, "embedded"}, std::pair{TestDatabase::Engine::Server, "server"}}) {
        for (const char* command : {"save", "delete", "search"})
            QTest::addRow("%s: %s", name, command) << engine << QString::fromLatin1(command);
    }
}

void TestSideReads::commandRunsWhileSideReadIsHeld()
{
    QFETCH(TestDatabase::Engine, engine);
    QFETCH(QString, command);
    TestDatabase data(engine);
    QVERIFY2(data.isValid(), qPrintable(data.errorText()));
    constexpr int records = 40;
    for (int i = 0; i < records; ++i)
        QVERIFY(data.add(QStringLiteral("2026-12-19"), QStringLiteral("应聘者%1").arg(i)) > 0);
    RecordStore& db = data.db();

    // The latch: a live refresh's walk read its first row and waits there,
    // holding what it reads through, as a walk over a million rows would.
    QSemaphore held;
    QSemaphore release;
    std::atomic_int walked{-1};
    std::thread reader([&] {
        StoreRows rows = db.sideReads().walk(QStringLiteral("select id from main_qvzt_com order by id"));
        int count = 0;
        if (rows.start() && rows.moveNext())
            ++count;
        held.release();
        release.acquire();
        while (rows.moveNext())
            ++count;
        walked.store(rows.failed() ? -2 : count);
    });
    auto finish = qScopeGuard([&] {
        release.release();
        reader.join();
    });
    QVERIFY(held.tryAcquire(1, 10000));

    // On another thread, so that a command waiting for the walk fails the test
    // instead of hanging it.
    std::future<bool> done = std::async(std::launch::async, [&] {
        if (command == QLatin1String("save")) {
            return db.withApplicantLocked(QStringLiteral("新应聘者"), QStringLiteral("13900000000"), [&] {
                return db.execute(
                    QStringLiteral("insert into main_qvzt_com (addtime, yps, tel) values (?, ?, ?)"),
                    {QStringLiteral("2026-12-19"), QStringLiteral("新应聘者"), QStringLiteral("13900000000")});
            });
        }
        if (command == QLatin1String("delete"))
            return db.execute(QStringLiteral("delete from main_qvzt_com where yps = ?"), {QStringLiteral("应聘者3")});
        StoreRows rows =
            db.walk(QStringLiteral("select id from main_qvzt_com where yps like ?"), {QStringLiteral("应聘者1%")});
        int found = 0;
        if (rows.start()) {
            while (rows.moveNext())
                ++found;
        }
        return !rows.failed() && found == 11;
    });
    // Let go first on failure: the future's end waits for the command.
    auto unblock = qScopeGuard([&] { release.release(); });
    QVERIFY2(done.wait_for(std::chrono::seconds(5)) == std::future_status::ready,
             "the command waited for the side read");
    QVERIFY(done.get());
    const int expected = command == QLatin1String("save")     ? records + 1
                         : command == QLatin1String("delete") ? records - 1
                                                              : records;
    // Committed, not merely done: another client sees it while the read is
    // still held, which it was the whole time.
    RecordStore other;
    QVERIFY(data.connect(other));
    StoreRows seen = other.query(QStringLiteral("select count(*) as n from main_qvzt_com"));
    QVERIFY(seen.start() && seen.moveNext());
    QCOMPARE(int(seen.readInteger(u"n")), expected);
    QCOMPARE(walked.load(), -1);
    unblock.dismiss();
    finish.dismiss();
    release.release();
    reader.join();
    QVERIFY2(walked.load() >= records - 1, qPrintable(QString::number(walked.load())));
    // What the command wrote is there for the next read on either road.
    QCOMPARE(data.count(), expected);
    StoreRows counted = db.sideReads().query(QStringLiteral("select count(*) as n from main_qvzt_com"));
    QVERIFY(counted.start() && counted.moveNext());
    QCOMPARE(int(counted.readInteger(u"n")), expected);
}

void TestSideReads::idleProgramHoldsOneConnection()
{
    TestDatabase data(TestDatabase::Engine::Server);
    QVERIFY2(data.isValid(), qPrintable(data.errorText()));
    RecordStore admin;
    QVERIFY(admin.openServer(TestDatabase::server().connectionString()));
    StoreRows name = data.db().query(QStringLiteral("select current_database() as n"));
    QVERIFY(name.start() && name.moveNext());
    const QString database = name.readText(u"n");
    name.close();
    // Only the program's connections are counted below.
    data.db().close();

    // A program as the window opens it: its store, hearing the notices.
    RecordStore program;
    QVERIFY(data.connect(program));
    StoreAccess::closeWhenIdle(program, 600, 300);
    program.changes().start();
    const QString window;  // the window's connection names no application
    QTRY_VERIFY_WITH_TIMEOUT(program.changes().isListening(), 10000);
    QCOMPARE(connections(admin, database, QStringLiteral("tarsin-reader")), 0);

    // A live refresh's read makes the side connection; the window's stays.
    StoreRows read = program.sideReads().query(QStringLiteral("select count(*) as n from main_qvzt_com"));
    QVERIFY(read.start() && read.moveNext());
    QCOMPARE(connections(admin, database, QStringLiteral("tarsin-reader")), 1);
    QCOMPARE(connections(admin, database, window), 1);
    QCOMPARE(connections(admin, database, QStringLiteral("tarsin-listener")), 1);

    // An import's own connection comes on top, and goes with its store.
    {
        RecordStore import;
        QVERIFY(import.openServerLike(program));
        QCOMPARE(connections(admin, database, window), 2);
    }
    QTRY_COMPARE_WITH_TIMEOUT(connections(admin, database, window), 1, 5000);

    // A read under way keeps its connection past the idle time: here while
    // the window's is given back after twice as long.
    StoreRows held = program.sideReads().walk(QStringLiteral("select id from main_qvzt_com"));
    QVERIFY(held.start());
    held.moveNext();
    QTRY_COMPARE_WITH_TIMEOUT(connections(admin, database, window), 0, 5000);
    QCOMPARE(connections(admin, database, QStringLiteral("tarsin-reader")), 1);
    QVERIFY(!held.failed());
    held.close();

    // Left alone, the program gives back all but the listener's.
    QTRY_COMPARE_WITH_TIMEOUT(connections(admin, database, QStringLiteral("tarsin-reader")), 0, 5000);
    QCOMPARE(connections(admin, database, window), 0);
    QCOMPARE(connections(admin, database, QStringLiteral("tarsin-listener")), 1);
    QVERIFY(program.isOpen());
    QVERIFY(!program.connectionLost());
    QVERIFY(!program.where().isEmpty());

    // The next command connects again, and its own notice is still told as ours.
    QSignalSpy noticed(&program.changes(), &RecordChanges::noticed);
    QVERIFY(program.execute(QStringLiteral("insert into main_qvzt_com (addtime, yps) values (?, ?)"),
                            {QStringLiteral("2026-12-19"), QStringLiteral("回来")}));
    QCOMPARE(connections(admin, database, window), 1);
    QTRY_COMPARE_WITH_TIMEOUT(noticed.size(), 1, 5000);
    QCOMPARE(noticed.first().at(0).value<RecordChanges::Source>(), RecordChanges::Source::Self);
}

// A connection given back while idle is made again by the next command
// without statements of its own: the text encoding travels with the
// connection's options, and whether a pooler answers was found on the first
// connection to the same host and port. What the program's notices and
// statements rely on still holds: its own write is told as its own.
void TestSideReads::connectingAgainAsksNothingMore()
{
    QString why;
    QVERIFY2(TestDatabase::countStatements(&why), qPrintable(why + TestDatabase::server().errorText()));
    TestDatabase data(TestDatabase::Engine::Server);
    QVERIFY2(data.isValid(), qPrintable(data.errorText()));
    QVERIFY(data.db().execute(QStringLiteral("create extension if not exists pg_stat_statements")));
    // Statements about the connection itself, as any connection of the program would send them.
    const auto setupStatements = [&data] {
        StoreRows rows = data.db().query(QStringLiteral(
            "select coalesce(sum(calls), 0)::bigint as n from pg_stat_statements where "
            "query like 'select pg_backend_pid()%' or query ilike 'set client_encoding%'"));
        return rows.start() && rows.moveNext() ? rows.readInteger(u"n") : -1;
    };

    RecordStore program;
    QVERIFY(data.connect(program));
    StoreAccess::closeWhenIdle(program, 300, 300);
    program.changes().start();
    QTRY_VERIFY_WITH_TIMEOUT(program.changes().isListening(), 10000);
    QVERIFY(program.execute(QStringLiteral("insert into main_qvzt_com (addtime, yps) values (?, ?)"),
                            {QStringLiteral("2026-12-19"), QStringLiteral("先")}));
    const int first = StoreAccess::serverProcess(program);
    QVERIFY(first != 0);
    QTRY_VERIFY_WITH_TIMEOUT(StoreAccess::teamConnection(program) == nullptr, 5000);
    QVERIFY(data.db().execute(QStringLiteral("select pg_stat_statements_reset()")));

    QSignalSpy noticed(&program.changes(), &RecordChanges::noticed);
    QVERIFY(program.execute(QStringLiteral("insert into main_qvzt_com (addtime, yps) values (?, ?)"),
                            {QStringLiteral("2026-12-20"), QStringLiteral("后")}));
    QVERIFY(StoreAccess::serverProcess(program) != first);
    QCOMPARE(setupStatements(), 0);
    QVERIFY(!program.behindPooler());
    QTRY_COMPARE_WITH_TIMEOUT(noticed.size(), 1, 5000);
    QCOMPARE(noticed.first().at(0).value<RecordChanges::Source>(), RecordChanges::Source::Self);
    // Chinese texts still arrive as they were written.
    StoreRows back = program.query(QStringLiteral("select yps from main_qvzt_com where addtime = ?"),
                                   {QStringLiteral("2026-12-20")});
    QVERIFY(back.start() && back.moveNext());
    QCOMPARE(back.readText(u"yps"), QStringLiteral("后"));
}

QTEST_GUILESS_MAIN(TestSideReads)
#include "tst_SideReads.moc"
