#include <QTest>

#include "PgTestPooler.h"
#include "PgTestServer.h"
#include "common/GbkCodec.h"
#include "exchange/CsvExporter.h"
#include "exchange/CsvImporter.h"
#include "store/RecordStore.h"
#include "store/TeamDatabase.h"

// The program's statements through PgBouncer. In transaction mode clients take
// turns on one server session, so a statement one prepared under a name is met
// by another's of the same name: statements go unnamed there, and two clients'
// interleaved writes, the duplicate lock and an import all work.
class TestPgPooler : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void twoClientsThroughThePooler_data();
    void twoClientsThroughThePooler();
    void directConnectionHearsNotices();

private:
    std::unique_ptr<PgTestServer> m_server;
    int m_databases = 0;
};

void TestPgPooler::initTestCase()
{
    m_server = std::make_unique<PgTestServer>();
    QVERIFY2(m_server->isValid(), qPrintable(m_server->errorText()));
}

void TestPgPooler::twoClientsThroughThePooler_data()
{
    QTest::addColumn<PgTestPooler::Mode>("mode");
    QTest::newRow("session mode") << PgTestPooler::Mode::Session;
    QTest::newRow("transaction mode") << PgTestPooler::Mode::Transaction;
}

void TestPgPooler::twoClientsThroughThePooler()
{
    QFETCH(PgTestPooler::Mode, mode);
    const QString database = QStringLiteral("pooled_%1").arg(++m_databases);
    {
        RecordStore admin;
        QVERIFY(admin.openServer(m_server->connectionString()));
        QVERIFY(admin.execute(QStringLiteral("create database ") + database));
        RecordStore direct;
        QVERIFY(direct.openServer(m_server->connectionString(database)));
        QCOMPARE(TeamDatabase::prepare(direct), TeamDatabase::Prepared::Ready);
    }
    PgTestPooler pooler(*m_server, mode);
    QVERIFY2(pooler.isValid(), qPrintable(pooler.errorText()));
    RecordStore window;
    RecordStore importer;
    QVERIFY2(window.openServer(pooler.connectionString(database)), qPrintable(window.lastError()));
    QVERIFY2(importer.openServer(pooler.connectionString(database)), qPrintable(importer.lastError()));
    QVERIFY(window.behindPooler());
    // Notices reach a listener in session mode only; the start says so otherwise.
    QCOMPARE(TeamDatabase::hearsNotices(window, pooler.connectionString(database)),
             mode == PgTestPooler::Mode::Session);

    // Each client's statements in turn, the same texts and others.
    const QString insert = QStringLiteral("insert into main_qvzt_com (addtime, yps, tel) values (?, ?, ?)");
    for (int i = 0; i < 10; ++i) {
        QVERIFY2(window.execute(insert, {QStringLiteral("2024-03-05"), QStringLiteral("甲%1").arg(i), QStringLiteral("1")}),
                 qPrintable(window.lastError()));
        StoreRows rows = importer.query(QStringLiteral("select count(*) as n from main_qvzt_com where tel = ?"),
                                        {QStringLiteral("1")});
        QVERIFY2(rows.start() && rows.moveNext(), qPrintable(importer.lastError()));
        QCOMPARE(rows.readInteger(u"n"), i + 1);
        QVERIFY2(importer.execute(insert, {QStringLiteral("2024-03-05"), QStringLiteral("乙%1").arg(i), QStringLiteral("2")}),
                 qPrintable(importer.lastError()));
    }
    // The duplicate lock holds within its transaction.
    QVERIFY(window.withApplicantLocked(QStringLiteral("丙"), QStringLiteral("3"), [&] {
        StoreRows rows = window.query(QStringLiteral("select count(*) as n from main_qvzt_com where yps = ?"),
                                      {QStringLiteral("丙")});
        return rows.start() && rows.moveNext() && rows.readInteger(u"n") == 0 &&
               window.execute(insert, {QStringLiteral("2024-03-05"), QStringLiteral("丙"), QStringLiteral("3")});
    }));

    // An import of 200 good lines.
    QByteArray csv = CsvExporter::headerBytes();
    for (int i = 0; i < 200; ++i)
        csv += Gbk::encode(QStringLiteral("3月,2025-03-05,周三,主体,邀约,应聘者%1,136%2,面试,是,备注,否\r\n")
                               .arg(i)
                               .arg(i, 8, 10, QLatin1Char('0')));
    CsvImporter import(importer);
    import.run(csv);
    QCOMPARE(import.counts().added, 200);
    QCOMPARE(import.counts().addFailed, 0);

    // A live refresh's reads go over the window's side connection through the
    // pooler too, a walk's cursor included, while the window writes. (This
    // pooler's transaction mode has one server connection, which the walk's
    // transaction holds: there the write follows the walk.)
    const bool writeDuringWalk = mode == PgTestPooler::Mode::Session;
    const auto write = [&] {
        return window.execute(insert, {QStringLiteral("2024-03-05"), QStringLiteral("丁"), QStringLiteral("4")});
    };
    StoreRows side = window.sideReads().walk(QStringLiteral("select id from main_qvzt_com order by id"));
    QVERIFY2(side.start(), qPrintable(window.sideReads().lastError()));
    int walked = 0;
    while (side.moveNext()) {
        if (++walked == 1 && writeDuringWalk)
            QVERIFY2(write(), qPrintable(window.lastError()));
    }
    QVERIFY(!side.failed());
    QCOMPARE(walked, 221);
    side.close();
    if (!writeDuringWalk)
        QVERIFY2(write(), qPrintable(window.lastError()));
    StoreRows rows = window.sideReads().query(QStringLiteral("select count(*) as n from main_qvzt_com"));
    QVERIFY(rows.start() && rows.moveNext());
    QCOMPARE(rows.readInteger(u"n"), 222);
}

void TestPgPooler::directConnectionHearsNotices()
{
    RecordStore direct;
    QVERIFY(direct.openServer(m_server->connectionString()));
    QVERIFY(!direct.behindPooler());
    QVERIFY(TeamDatabase::hearsNotices(direct, m_server->connectionString()));
}

QTEST_GUILESS_MAIN(TestPgPooler)
#include "tst_PgPooler.moc"
