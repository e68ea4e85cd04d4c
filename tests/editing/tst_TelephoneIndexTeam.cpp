/*
 * Runs a TelephoneIndex against a PostgreSQL server and checks when it learns of rows written
 * through a second RecordStore. Each case sets up the table, starts the index and waits for its
 * worker before the first look-up, so that the counts do not race the initial read. After a
 * colleague's write the case calls rescan() or noteChanged() and waits again. One server serves
 * the whole class, so rows outlive a case unless the next one deletes them or drops the table. The
 * last case stops the server process behind the index to show that a look-up does not hang on an
 * unfinished read.
 */
#include <QTest>

#include <csignal>
#include <future>

#include "PgTestServer.h"
#include "editing/TelephoneIndex.h"
#include "store/RecordStore.h"
#include "store/TeamSchema.h"

// On the team's server no update hook sees writes, neither a colleague's nor
// this client's own: the index learns of them when it is asked to look again.
class TestTelephoneIndexTeam : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void writesOnTheServerAreFoundAfterARescan();
    void namedRecordsAreReadAgain_data();
    void namedRecordsAreReadAgain();
    void lookUpDoesNotWaitForAHeldRead();

private:
    // Made once in initTestCase() and kept for the whole class; the stores opened on it are local
    // to the cases and go first.
    std::unique_ptr<PgTestServer> m_server;
};

void TestTelephoneIndexTeam::initTestCase()
{
    m_server = std::make_unique<PgTestServer>();
    // A failure in initTestCase() makes Qt Test skip all the cases, so none of them runs without a
    // server.
    QVERIFY2(m_server->isValid(), qPrintable(m_server->errorText()));
}

void TestTelephoneIndexTeam::writesOnTheServerAreFoundAfterARescan()
{
    RecordStore mine;
    QVERIFY2(mine.openServer(m_server->connectionString()), qPrintable(mine.lastError()));
    for (const char* statement : TeamSchema::createStatements)
        QVERIFY(mine.execute(QString::fromUtf8(statement)));
    QVERIFY(
        mine.execute(QStringLiteral("insert into main_qvzt_com (addtime, yps, tel) values (?, ?, ?)"),
                     {QStringLiteral("2024-03-01 00:00:00"), QStringLiteral("张三"), QStringLiteral("13800138000")}));

    TelephoneIndex index(mine);
    index.start();
    index.waitForWorker();
    QCOMPARE(index.lookup(QStringLiteral("13800138000")).total, 1);

    RecordStore colleague;
    QVERIFY(colleague.openServer(m_server->connectionString()));
    QVERIFY(colleague.execute(
        QStringLiteral("insert into main_qvzt_com (addtime, yps, tel) values (?, ?, ?)"),
        {QStringLiteral("2024-03-02 00:00:00"), QStringLiteral("李四"), QStringLiteral("139 0013 9000")}));
    // The row is on the server, but nothing has told the index yet. A 1 here would mean that the
    // look-up goes to the server for numbers the index does not hold.
    QCOMPARE(index.lookup(QStringLiteral("13900139000")).total, 0);

    // Several notices in a row: one walk is enough, and none is lost.
    index.rescan();
    index.rescan();
    index.waitForWorker();
    const TelephoneIndex::Result found = index.lookup(QStringLiteral("13900139000"));
    QCOMPARE(found.total, 1);
    // QCOMPARE leaves the function when it fails, so at(0) is reached with exactly one match.
    QCOMPARE(found.matches.at(0).applicant, QStringLiteral("李四"));

    // A deleted record is swept at the look-up, as on the file.
    QVERIFY(colleague.execute(QStringLiteral("delete from main_qvzt_com where yps = ?"), {QStringLiteral("李四")}));
    QCOMPARE(index.lookup(QStringLiteral("13900139000")).total, 0);
}

void TestTelephoneIndexTeam::namedRecordsAreReadAgain_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("found");
    QTest::newRow("new record") << "insert into main_qvzt_com (id, yps, tel) values (502, '王五', '137-0000-0002')"
                                << "13700000002" << 1;
    QTest::newRow("changed number") << "update main_qvzt_com set tel = '136 0000 0001' where id = 501"
                                    << "13600000001" << 1;
    // The same update as in the row above, asked from the other side: reading record 501 again
    // must take 13500000001 out of the index as well as put 13600000001 in.
    QTest::newRow("old number of a changed one") << "update main_qvzt_com set tel = '136 0000 0001' where id = 501"
                                                 << "13500000001" << 0;
}

void TestTelephoneIndexTeam::namedRecordsAreReadAgain()
{
    QFETCH(QString, write);
    QFETCH(QString, number);
    QFETCH(int, found);
    RecordStore mine;
    QVERIFY2(mine.openServer(m_server->connectionString()), qPrintable(mine.lastError()));
    // Run again for each data row on the same database, so these statements have to succeed when
    // the table already exists.
    for (const char* statement : TeamSchema::createStatements)
        QVERIFY(mine.execute(QString::fromUtf8(statement)));
    // Clears what earlier cases and data rows left behind; otherwise record 501 of the previous
    // row would still be there when it is inserted again.
    QVERIFY(mine.execute(QStringLiteral("delete from main_qvzt_com")));
    QVERIFY(mine.execute(QStringLiteral("insert into main_qvzt_com (id, yps, tel) values (501, '赵六', '13500000001')")));
    TelephoneIndex index(mine);
    index.start();
    index.waitForWorker();
    QCOMPARE(index.lookup(QStringLiteral("13500000001")).total, 1);

    RecordStore colleague;
    QVERIFY(colleague.openServer(m_server->connectionString()));
    QVERIFY2(colleague.execute(write), qPrintable(colleague.lastError()));
    // What a notice names, and nothing else: the other record is not read.
    index.noteChanged({501, 502});
    // Both ids are named in all three data rows, though record 502 exists in the first one alone.
    // An id without a record must not keep the worker from finishing the rest.
    index.waitForWorker();
    QCOMPARE(index.lookup(number).total, found);
}

void TestTelephoneIndexTeam::lookUpDoesNotWaitForAHeldRead()
{
    RecordStore mine;
    QVERIFY2(mine.openServer(m_server->connectionString()), qPrintable(mine.lastError()));
    // Dropped rather than emptied, so that numbering starts over and the record inserted below is
    // the 1 named in the notice.
    QVERIFY(mine.execute(QStringLiteral("drop table if exists main_qvzt_com")));
    for (const char* statement : TeamSchema::createStatements)
        QVERIFY(mine.execute(QString::fromUtf8(statement)));
    QVERIFY(mine.execute(QStringLiteral("insert into main_qvzt_com (addtime, yps, tel) values (?, ?, ?)"),
                         {QStringLiteral("2024-03-01"), QStringLiteral("张三"), QStringLiteral("13800138000")}));
    TelephoneIndex index(mine);
    index.start();
    index.waitForWorker();

    // The latch: the server process the index reads through stops, so the
    // read of the next named record goes out and is not answered.
    StoreRows reader =
        mine.query(QStringLiteral("select pid from pg_stat_activity where application_name = "
                                  "'tarsin-reader' and datname = current_database()"));
    QVERIFY(reader.start() && reader.moveNext());
    const int readerPid = int(reader.integerAt(0));
    reader.close();
    // kill() takes 0 or a negative number as a whole group of processes, 0 being the test's own,
    // so the value is checked before it is used.
    QVERIFY(readerPid > 0);
    QCOMPARE(::kill(readerPid, SIGSTOP), 0);
    auto resume = qScopeGuard([readerPid] { ::kill(readerPid, SIGCONT); });
    index.noteChanged({1});

    // As the user types: answered from what the index holds, at once.
    std::future<int> found =
        std::async(std::launch::async, [&index] { return index.lookup(QStringLiteral("13800138000")).total; });
    // The look-up has a thread of its own, forced by launch::async, so this one can time it. A
    // deferred call would be reported as deferred and never as ready.
    QVERIFY2(found.wait_for(std::chrono::seconds(3)) == std::future_status::ready, "the look-up waited for the read");
    QCOMPARE(found.get(), 1);
    // The process is woken by the checked call below, so the guard has nothing left to do.
    resume.dismiss();
    QCOMPARE(::kill(readerPid, SIGCONT), 0);
    index.waitForWorker();
    // Record 1 has now been read a second time, unchanged. The total stays 1 because reading again
    // replaces an entry and does not add another.
    QCOMPARE(index.lookup(QStringLiteral("13800138000")).total, 1);
}

QTEST_MAIN(TestTelephoneIndexTeam)
#include "tst_TelephoneIndexTeam.moc"
