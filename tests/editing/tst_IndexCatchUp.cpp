#include <libpq-fe.h>

#include <QScopeGuard>
#include <QTest>

#include <memory>

#include "FullServer.h"
#include "PgTestServer.h"
#include "editing/BookingIndex.h"
#include "editing/TelephoneIndex.h"
#include "finding/QuickFindIndex.h"
#include "store/RecordChanges.h"
#include "store/RecordStore.h"
#include "store/TeamSchema.h"

// The indexes that follow the team's records read what a colleague wrote even
// when the server had no free connection slot for the read when its notice
// came: the read is made again once the server serves, with no further write.

namespace {

// The program's three connections, three kept for the superuser, and two more
// for the test to fill.
constexpr int maxConnections = 8;
constexpr int importRecords = TeamSchema::noticeIdLimit + 50;

QString user()
{
    return QStringLiteral("recruiter");
}

}  // namespace

class TestIndexCatchUp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void indexCatchesUp_data();
    void indexCatchesUp();

private:
    QString recruiterConnection() const { return m_server->connectionString() + QStringLiteral(" user=") + user(); }
    int processes(const QString& applicationName);

    std::unique_ptr<PgTestServer> m_server;
    RecordStore m_admin;  // the superuser, who always finds a slot
};

void TestIndexCatchUp::initTestCase()
{
    m_server = std::make_unique<PgTestServer>(PgTestServer::Full{maxConnections});
    QVERIFY2(m_server->isValid(), qPrintable(m_server->errorText()));
    QVERIFY(m_admin.openServer(m_server->connectionString()));
    const QString prepared = FullServer::prepare(m_admin, user());
    QVERIFY2(prepared.isEmpty(), qPrintable(prepared));
}

void TestIndexCatchUp::init()
{
    QVERIFY(m_admin.execute(QStringLiteral("delete from main_qvzt_com")));
}

int TestIndexCatchUp::processes(const QString& applicationName)
{
    StoreRows rows = m_admin.query(
        QStringLiteral("select count(*) as n from pg_stat_activity where usename = ? and application_name = ?"),
        {user(), applicationName});
    return rows.start() && rows.moveNext() ? int(rows.readInteger(u"n")) : -1;
}

void TestIndexCatchUp::indexCatchesUp_data()
{
    QTest::addColumn<QString>("index");
    // The colleague's write: one record its notice names, or an import whose
    // notice names none, so every record is read again.
    QTest::addColumn<bool>("import");
    for (const char* index : {"booking", "quick find", "telephone"}) {
        QTest::addRow("%s, one record", index) << QString::fromLatin1(index) << false;
        QTest::addRow("%s, an import", index) << QString::fromLatin1(index) << true;
    }
}

void TestIndexCatchUp::indexCatchesUp()
{
    QFETCH(QString, index);
    QFETCH(bool, import);
    RecordStore db;
    QVERIFY2(db.openServer(recruiterConnection()), qPrintable(db.lastError()));
    std::unique_ptr<BookingIndex> booking;
    std::unique_ptr<QuickFindIndex> quickFind;
    std::unique_ptr<TelephoneIndex> telephones;
    const QString applicant = import ? QStringLiteral("导入7") : QStringLiteral("同事乙");
    const QString telephone = import ? QStringLiteral("13900000007") : QStringLiteral("13812345679");
    const QDate day(2025, 5, import ? 7 : 6);
    std::function<bool()> ready;
    std::function<bool()> finds;
    std::function<void()> waitForWorker;
    if (index == QLatin1String("booking")) {
        booking = std::make_unique<BookingIndex>(db);
        booking->start();
        ready = [&] { return booking->isReady(); };
        waitForWorker = [&] { booking->waitForWorker(); };
        finds = [&] {
            const BookingIndex::Clashes clashes = booking->lookup(QString(), day, applicant, telephone);
            return clashes.sameApplicant.size() == 1 && clashes.sameApplicant.first().applicant == applicant;
        };
    } else if (index == QLatin1String("quick find")) {
        quickFind = std::make_unique<QuickFindIndex>(db);
        quickFind->start();
        ready = [&] { return quickFind->isReady(); };
        waitForWorker = [&] { quickFind->waitForWorker(); };
        finds = [&] {
            const QuickFindIndex::Result found = quickFind->find(telephone, 5);
            return found.hits.size() == 1 && found.hits.first().applicant == applicant;
        };
    } else {
        telephones = std::make_unique<TelephoneIndex>(db);
        telephones->start();
        ready = [&] { return telephones->isReady(); };
        waitForWorker = [&] { telephones->waitForWorker(); };
        finds = [&] {
            const TelephoneIndex::Result found = telephones->lookup(telephone);
            return found.matches.size() == 1 && found.matches.first().applicant == applicant;
        };
    }
    QTRY_VERIFY_WITH_TIMEOUT(ready(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(db.changes().isListening(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(processes(QStringLiteral("tarsin-listener")), 1, 10000);
    QCOMPARE(processes(QStringLiteral("tarsin-reader")), 1);
    QVERIFY(!finds());

    // The index's reader goes, and every slot a recruiter may have is taken.
    std::vector<PGconn*> blockers;
    auto heal = qScopeGuard([&] {
        for (PGconn* blocker : blockers)
            PQfinish(blocker);
        blockers.clear();
    });
    QVERIFY(m_admin.execute(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where usename = ? "
                                           "and application_name = 'tarsin-reader'"),
                            {user()}));
    QTRY_COMPARE(processes(QStringLiteral("tarsin-reader")), 0);
    const QString full = FullServer::takeEverySlot(recruiterConnection(), maxConnections, blockers);
    QVERIFY2(full.isEmpty(), qPrintable(full));
    QVERIFY(db.sideReads().lastError().isEmpty());

    // The colleague's write, heard of but not readable: the index's read fails.
    if (import) {
        QVERIFY(m_admin.execute(QStringLiteral("insert into main_qvzt_com (addtime, yps, tel) select '2025-05-07', "
                                               "'导入' || n, '139' || lpad(n::text, 8, '0') from "
                                               "generate_series(1, ?) n"),
                                {importRecords}));
    } else {
        QVERIFY(m_admin.execute(QStringLiteral("insert into main_qvzt_com (addtime, yps, tel) values (?, ?, ?)"),
                                {QStringLiteral("2025-05-06"), applicant, telephone}));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!db.sideReads().lastError().isEmpty(), 10000);
    // A window closing waits for the index's worker: not for retries on a
    // server that stays full, and the retries go on afterwards.
    waitForWorker();
    QVERIFY(!finds());

    // The server serves again; nobody writes. The index reads what it missed.
    heal.dismiss();
    for (PGconn* blocker : blockers)
        PQfinish(blocker);
    blockers.clear();
    QTRY_VERIFY_WITH_TIMEOUT(finds(), 10000);
}

QTEST_GUILESS_MAIN(TestIndexCatchUp)
#include "tst_IndexCatchUp.moc"
