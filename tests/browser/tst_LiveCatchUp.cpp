#include <libpq-fe.h>

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <signal.h>

#include "LiveDesk.h"
#include "FullServer.h"
#include "PgTestServer.h"
#include "store/TeamSchema.h"

// Colleagues' writes reach every list even when the team's server is full or
// one of its processes stops: a list that cannot follow says so with its
// mark, and once the server serves again it reads what it missed and is
// current, unmarked.

namespace {

constexpr int desks = 2;
// Two of the desks' three connections each, and three kept for the superuser.
constexpr int maxConnections = 12;
constexpr int importRecords = TeamSchema::noticeIdLimit + 100;

QString user()
{
    return QStringLiteral("recruiter");
}

}  // namespace

class TestLiveCatchUp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void listCatchesUp_data();
    void listCatchesUp();

private:
    QString recruiterConnection() const { return m_server->connectionString() + QStringLiteral(" user=") + user(); }
    // Server processes of the desks' connections of that name.
    QList<int> processes(const QString& applicationName);
    bool terminate(const QString& applicationName);
    qint64 colleagueAdds(const QString& applicant);
    // More records in one statement than a notice names: it says "everything".
    bool colleagueImports(int records);

    std::unique_ptr<PgTestServer> m_server;
    RecordStore m_admin;  // the superuser, who always finds a slot
};

void TestLiveCatchUp::initTestCase()
{
    m_server = std::make_unique<PgTestServer>(PgTestServer::Full{maxConnections});
    QVERIFY2(m_server->isValid(), qPrintable(m_server->errorText()));
    QVERIFY(m_admin.openServer(m_server->connectionString()));
    const QString prepared = FullServer::prepare(m_admin, user());
    QVERIFY2(prepared.isEmpty(), qPrintable(prepared));
}

void TestLiveCatchUp::init()
{
    QVERIFY(m_admin.execute(QStringLiteral("delete from main_qvzt_com")));
}

QList<int> TestLiveCatchUp::processes(const QString& applicationName)
{
    QList<int> pids;
    StoreRows rows = m_admin.query(
        QStringLiteral("select pid from pg_stat_activity where usename = ? and application_name = ?"),
        {user(), applicationName});
    if (rows.start()) {
        while (rows.moveNext())
            pids.append(int(rows.integerAt(0)));
    }
    return pids;
}

bool TestLiveCatchUp::terminate(const QString& applicationName)
{
    return m_admin.execute(
        QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where usename = ? and application_name = ?"),
        {user(), applicationName});
}

qint64 TestLiveCatchUp::colleagueAdds(const QString& applicant)
{
    StoreRows rows = m_admin.query(
        QStringLiteral("insert into main_qvzt_com (addtime, yps, tel) values (?, ?, ?) returning id"),
        {QStringLiteral("2025-05-06"), applicant, QStringLiteral("13812345678")});
    return rows.start() && rows.moveNext() ? rows.integerAt(0) : 0;
}

bool TestLiveCatchUp::colleagueImports(int records)
{
    return m_admin.execute(QStringLiteral("insert into main_qvzt_com (addtime, yps, tel) select '2025-05-07', "
                                          "'导入' || n, '139' || lpad(n::text, 8, '0') from generate_series(1, ?) n"),
                           {records});
}

void TestLiveCatchUp::listCatchesUp_data()
{
    QTest::addColumn<QString>("fault");
    // The colleague's write while the fault lasts: one record, or an import
    // whose notice names none.
    QTest::addColumn<bool>("import");
    // While the fault lasts the user asks for the list again, on a window
    // connection the server has no slot for either: the list cannot be read.
    QTest::addColumn<bool>("command");
    QTest::newRow("no free slot for the read") << "full" << false << false;
    QTest::newRow("no free slot for the read or the listener") << "full, listener too" << false << false;
    QTest::newRow("the read's server process stops") << "reader stopped" << false << false;
    QTest::newRow("the listener's server process stops") << "listener stopped" << false << false;
    QTest::newRow("no free slot, a colleague's import") << "full" << true << false;
    QTest::newRow("no free slot for the listener either, a colleague's import") << "full, listener too" << true
                                                                                << false;
    QTest::newRow("no free slot, the list asked for again") << "full" << false << true;
    QTest::newRow("no free slot, a colleague's import, the list asked for again") << "full" << true << true;
}

void TestLiveCatchUp::listCatchesUp()
{
    QFETCH(QString, fault);
    QFETCH(bool, import);
    QFETCH(bool, command);
    std::vector<std::unique_ptr<LiveDesk>> lists;
    for (int i = 0; i < desks; ++i) {
        lists.push_back(std::make_unique<LiveDesk>(recruiterConnection()));
        QVERIFY2(lists.back()->opened, qPrintable(lists.back()->db.lastError()));
    }
    const auto all = [&lists](const std::function<bool(const LiveDesk&)>& holds) {
        return std::all_of(lists.begin(), lists.end(), [&](const auto& desk) { return holds(*desk); });
    };
    // Every desk current, its reader and listener connected.
    for (const auto& desk : lists)
        QTRY_VERIFY_WITH_TIMEOUT(desk->db.changes().isListening(), 10000);
    colleagueAdds(QStringLiteral("同事甲"));
    QList<qint64> table = LiveDesk::tableIds(m_admin);
    QTRY_VERIFY_WITH_TIMEOUT(all([&](const LiveDesk& desk) { return desk.isCurrent(table); }), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(processes(QStringLiteral("tarsin-listener")).size(), desks, 10000);
    QCOMPARE(processes(QStringLiteral("tarsin-reader")).size(), desks);

    std::vector<std::unique_ptr<QSignalSpy>> marks;
    for (const auto& desk : lists)
        marks.push_back(std::make_unique<QSignalSpy>(desk->browser.get(), &RecordBrowser::liveMarkChanged));

    // The fault.
    std::vector<PGconn*> blockers;
    QList<int> stopped;
    const auto healNow = [&] {
        for (PGconn* blocker : blockers)
            PQfinish(blocker);
        blockers.clear();
        for (const int pid : stopped)
            ::kill(pid, SIGCONT);
    };
    auto heal = qScopeGuard(healNow);
    if (fault.startsWith(QLatin1String("full"))) {
        QVERIFY(terminate(QStringLiteral("tarsin-reader")));
        if (fault.contains(QLatin1String("listener")))
            QVERIFY(terminate(QStringLiteral("tarsin-listener")));
        if (command)
            QVERIFY(m_admin.execute(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where "
                                                   "usename = ? and application_name <> 'tarsin-listener'"),
                                    {user()}));
        QTRY_COMPARE(processes(QStringLiteral("tarsin-reader")).size(), 0);
        // Every slot a recruiter may have is taken.
        const QString full = FullServer::takeEverySlot(recruiterConnection(), maxConnections, blockers);
        QVERIFY2(full.isEmpty(), qPrintable(full));
    } else {
        stopped = processes(fault.startsWith(QLatin1String("reader")) ? QStringLiteral("tarsin-reader")
                                                                      : QStringLiteral("tarsin-listener"));
        QCOMPARE(stopped.size(), desks);
        for (const int pid : stopped)
            QCOMPARE(::kill(pid, SIGSTOP), 0);
    }

    // A colleague's write that no desk can read, or hear of: each says so. A
    // desk that gives up on a stopped process and reads on a new connection
    // may be current before it needs to.
    // The list that could not be read is not shown as if it were the table:
    // said, and read again later.
    if (command) {
        for (const auto& desk : lists) {
            desk->browser->refreshInBackground();
            QTRY_VERIFY(desk->prompts.messages().contains(QStringLiteral("记录集没打开！")));
            QTRY_VERIFY(!desk->browser->isRefreshing());
            QVERIFY(desk->isMarked());
        }
    }
    if (import)
        QVERIFY(colleagueImports(importRecords));
    else
        colleagueAdds(QStringLiteral("同事乙"));
    const bool full = fault.startsWith(QLatin1String("full"));
    const QList<qint64> withWrite = LiveDesk::tableIds(m_admin);
    for (size_t i = 0; i < lists.size(); ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(!marks[i]->isEmpty() || (!full && lists[i]->isCurrent(withWrite)), 15000);
        if (full || !marks[i]->isEmpty())
            QCOMPARE(marks[i]->first().first().toBool(), true);
    }
    // While no slot frees up, tried again and failing again: still marked. (A
    // stopped process is left behind by a connection of its own.)
    if (full) {
        QVERIFY(all([](const LiveDesk& desk) { return desk.isMarked(); }));
        if (fault == QLatin1String("full"))
            QTRY_VERIFY(all([](const LiveDesk& desk) { return desk.live->isRetrying(); }));
        QTRY_VERIFY(all([](const LiveDesk& desk) { return !desk.browser->isRefreshing(); }));
        QVERIFY(all([](const LiveDesk& desk) { return desk.isMarked(); }));
    }

    // The slots or the processes come back: every desk reads what it missed.
    heal.dismiss();
    healNow();
    // After an import or a refused refresh nothing more is written, so only
    // the retry can bring the lists back.
    if (!import && !command)
        colleagueAdds(QStringLiteral("同事丙"));
    table = LiveDesk::tableIds(m_admin);
    QCOMPARE(table.size(), import ? 1 + importRecords : command ? 2 : 3);
    QTRY_VERIFY_WITH_TIMEOUT(all([&](const LiveDesk& desk) { return desk.isCurrent(table); }), 15000);
    for (const auto& spy : marks) {
        if (!spy->isEmpty())
            QCOMPARE(spy->last().first().toBool(), false);
    }
    // A connection given up on ends on the server too once its process runs.
    const auto gone = [&] {
        StoreRows rows = m_admin.query(QStringLiteral("select pid from pg_stat_activity"));
        QList<int> alive;
        if (!rows.start())
            return false;
        while (rows.moveNext())
            alive.append(int(rows.integerAt(0)));
        return std::none_of(stopped.begin(), stopped.end(), [&alive](int pid) { return alive.contains(pid); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(gone(), 10000);
}

QTEST_MAIN(TestLiveCatchUp)
#include "tst_LiveCatchUp.moc"
