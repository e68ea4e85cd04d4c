#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "LiveDesk.h"
#include "PgTestServer.h"
#include "common/GbkCodec.h"
#include "editing/RecordSave.h"
#include "exchange/CsvExporter.h"
#include "exchange/CsvImporter.h"
#include "store/PgWait.h"
#include "store/RecordChanges.h"
#include "store/RecordStore.h"
#include "store/TeamDatabase.h"

// The team's primary server dies while recruiters save, import and watch
// their lists, and its streaming standby is promoted: with a server.conf that
// names both, every program carries on against the new primary without a
// change on any desk, and nothing reported done is lost or doubled.

namespace {

constexpr int importLines = 5000;
constexpr int programs = 10;
constexpr int savers = 3;

QString importApplicant(int i)
{
    return QStringLiteral("导入者%1").arg(i);
}

QByteArray importFile()
{
    QByteArray bytes = CsvExporter::headerBytes();
    for (int i = 0; i < importLines; ++i)
        bytes += Gbk::encode(QStringLiteral("3月,2025-03-%1,周一,主体,邀约,%2,138%3,面试,否,备注,否\r\n")
                                 .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                                 .arg(importApplicant(i))
                                 .arg(i, 8, 10, QLatin1Char('0')));
    return bytes;
}

RecordSave::Values saved(const QString& applicant, int n)
{
    RecordSave::Form form;
    form.date = QDate(2025, 4, n % 28 + 1);
    form.applicant = applicant;
    form.tel = QStringLiteral("137%1").arg(n, 8, 10, QLatin1Char('0'));
    form.arrived = n % 2 == 0;
    return RecordSave::values(form);
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QString();
}

}  // namespace

class TestTeamFailover : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void hangingFirstServerIsPassedOver();
    void standbyTakesOver();

private:
    std::unique_ptr<PgTestServer> m_primary;
    std::unique_ptr<PgTestServer> m_standby;
    QString m_both;  // the server.conf a desk has: both servers, writes only
};

void TestTeamFailover::initTestCase()
{
    m_primary = std::make_unique<PgTestServer>();
    QVERIFY2(m_primary->isValid(), qPrintable(m_primary->errorText()));
    {
        RecordStore admin;
        QVERIFY(admin.openServer(m_primary->connectionString()));
        QCOMPARE(TeamDatabase::prepare(admin), TeamDatabase::Prepared::Ready);
    }
    m_standby = std::make_unique<PgTestServer>(PgTestServer::StandbyOf{*m_primary});
    QVERIFY2(m_standby->isValid(), qPrintable(m_standby->errorText()));
    // Synchronous: a commit is answered only once the standby holds it.
    RecordStore admin;
    QVERIFY(admin.openServer(m_primary->connectionString()));
    QVERIFY(admin.execute(QStringLiteral("alter system set synchronous_standby_names = '*'")));
    QVERIFY(admin.execute(QStringLiteral("select pg_reload_conf()")));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&admin] {
            StoreRows rows = admin.query(
                QStringLiteral("select count(*) as n from pg_stat_replication where sync_state = 'sync'"));
            return rows.start() && rows.moveNext() && rows.readInteger(u"n") == 1;
        }(),
        20000);
    m_both = QStringLiteral("host=%1,%2 port=%3,%4 dbname=postgres user=%5 target_session_attrs=read-write")
                 .arg(m_primary->socketFolder(), m_standby->socketFolder())
                 .arg(m_primary->port())
                 .arg(m_standby->port())
                 .arg(PgTestServer::superuserName());
}

void TestTeamFailover::hangingFirstServerIsPassedOver()
{
    // The first server of the list takes connections and never answers, as a
    // machine that died or a server that stopped; libpq passes over only one
    // that refuses. Every road of the program reaches the second.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const QString both = m_primary->connectionString() +
                         QStringLiteral(" host=127.0.0.1,%1 port=%2,5432 target_session_attrs=read-write")
                             .arg(m_primary->socketFolder())
                             .arg(silent.serverPort());
    RecordStore db;
    QElapsedTimer waited;
    waited.start();
    QVERIFY2(db.openServer(both), qPrintable(db.lastError()));
    QVERIFY2(waited.elapsed() < PgWait::connectMilliseconds + 3000, qPrintable(QString::number(waited.elapsed())));
    RecordSave::Form form;
    form.date = QDate(2025, 2, 3);
    form.applicant = QStringLiteral("越过者");
    form.tel = QStringLiteral("13600000000");
    QCOMPARE(RecordSave::save(db, EditorMode::Add, 0, RecordSave::values(form)), RecordSave::Outcome::Saved);

    db.changes().start();
    QTRY_VERIFY_WITH_TIMEOUT(db.changes().isListening(), 3 * PgWait::connectMilliseconds);

    QTemporaryDir folder;
    waited.restart();
    QVERIFY2(db.backupTo(folder.filePath(QStringLiteral("copy.qvzt"))), qPrintable(db.lastError()));
    QVERIFY2(waited.elapsed() < PgWait::connectMilliseconds + 3000, qPrintable(QString::number(waited.elapsed())));
}

void TestTeamFailover::standbyTakesOver()
{
    std::vector<std::unique_ptr<LiveDesk>> desks;
    for (int i = 0; i < programs; ++i) {
        desks.push_back(std::make_unique<LiveDesk>(m_both));
        QVERIFY2(desks.back()->opened, qPrintable(desks.back()->db.lastError()));
    }
    for (auto& desk : desks)
        QTRY_VERIFY_WITH_TIMEOUT(desk->db.changes().isListening() && !desk->browser->isRefreshing(), 20000);
    // Nothing of the program ever lands on the standby while it only follows.
    {
        RecordStore standby;
        QVERIFY(standby.openServer(m_standby->connectionString()));
        StoreRows rows = standby.query(QStringLiteral(
            "select count(*) as n from pg_stat_activity where application_name like 'tarsin%' and pid <> pg_backend_pid()"));
        QVERIFY(rows.start() && rows.moveNext());
        QCOMPARE(rows.readInteger(u"n"), 0);
    }

    // Three recruiters save, each its own applicants and, in turn, the same
    // applicant as the other two: the duplicate rule lets only one of them in.
    std::atomic_bool killed{false};
    std::atomic_bool promoted{false};
    std::atomic_int savedAfterPromotion{0};
    std::atomic_int savesBeforeKill{0};
    QMutex reportLock;
    QStringList reportedSaved;
    QList<RecordSave::Outcome> outcomes;
    std::vector<std::thread> saving;
    for (int s = 0; s < savers; ++s) {
        saving.emplace_back([&, s] {
            RecordStore db;
            db.openServer(m_both);
            bool counted = false;
            for (int n = 0; !(promoted.load() && counted); ++n) {
                const QString applicant = n % 2 == 0 ? QStringLiteral("保存者%1-%2").arg(s).arg(n)
                                                     : QStringLiteral("同名%1").arg(n / 2);
                const RecordSave::Values values = saved(applicant, n % 2 == 0 ? s * 100000 + n : n / 2);
                const bool afterPromotion = promoted.load();
                const RecordSave::Outcome outcome = RecordSave::save(db, EditorMode::Add, 0, values);
                QMutexLocker lock(&reportLock);
                outcomes.append(outcome);
                if (outcome == RecordSave::Outcome::Saved) {
                    reportedSaved.append(values.yps + QLatin1Char('|') + values.tel);
                    if (!killed.load())
                        ++savesBeforeKill;
                    if (afterPromotion && !counted) {
                        counted = true;
                        ++savedAfterPromotion;
                    }
                }
                // No server takes writes yet: a recruiter tries again a moment later.
                if (outcome == RecordSave::Outcome::Unreachable || outcome == RecordSave::Outcome::Failed)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }

    // An import of 5,000 lines on a connection of its own, held a third of the
    // way through until the primary is dead.
    std::atomic_bool importHeld{false};
    CsvImporter::Result importResult = CsvImporter::Result::Applied;
    CsvImporter::Counts importCounts;
    std::thread importing([&] {
        RecordStore db;
        db.openServer(m_both);
        CsvImporter importer(db);
        importResult = importer.run(importFile(), [&](const CsvImporter::Counts& counts) {
            if (counts.added + counts.addFailed + counts.updated + counts.updateFailed < importLines / 3 ||
                importHeld.exchange(true))
                return;
            while (!killed.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        importCounts = importer.counts();
    });

    // The primary dies half-way through the import, with saves going and a
    // list reading what they brought.
    QTRY_VERIFY_WITH_TIMEOUT(importHeld.load() && savesBeforeKill.load() >= 3 * savers, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(desks.begin(), desks.end(), [](const auto& desk) { return desk->browser->isRefreshing(); }),
        10000);
    QVERIFY2(m_primary->kill(), qPrintable(m_primary->errorText()));
    killed = true;

    // Meanwhile a desk that starts is told it reached neither server, both
    // named, its password never.
    {
        RecordStore late;
        QVERIFY(!late.openServer(m_both + QStringLiteral(" password=s3cret")));
        const QString text = TeamDatabase::unreachableText(late);
        QVERIFY2(text.contains(m_primary->socketFolder()) && text.contains(m_standby->socketFolder()), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("s3cret")), qPrintable(text));
    }

    QVERIFY2(m_standby->promote(), qPrintable(m_standby->errorText()));
    QElapsedTimer sincePromotion;
    sincePromotion.start();
    promoted = true;
    importing.join();
    QTRY_VERIFY_WITH_TIMEOUT(savedAfterPromotion.load() == savers, 30000);
    for (std::thread& saver : saving)
        saver.join();

    // Every desk lists what the new primary holds, and says nothing is amiss.
    RecordStore now;
    QVERIFY(now.openServer(m_standby->connectionString()));
    const QList<qint64> table = LiveDesk::tableIds(now);
    QVERIFY(!table.contains(-1));
    const auto current = [&](const LiveDesk& desk) { return desk.isCurrent(table); };
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(desks.begin(), desks.end(), [&](const auto& desk) { return current(*desk); }),
                             30000);
    const qint64 toCurrent = sincePromotion.elapsed();
    qInfo("BENCH team_failover_current value=%lld ms from the promotion until %d lists equal the table; load %s",
          toCurrent, programs, qPrintable(loadAverage()));
    QVERIFY2(toCurrent < 15000, qPrintable(QString::number(toCurrent)));

    // Every save reported done is there once; no applicant is there twice.
    StoreRows twice = now.query(QStringLiteral(
        "select count(*) as n from (select yps, tel from main_qvzt_com group by yps, tel having count(*) > 1) d"));
    QVERIFY(twice.start() && twice.moveNext());
    QCOMPARE(twice.readInteger(u"n"), 0);
    QSet<QString> held;
    StoreRows rows = now.query(QStringLiteral("select yps, tel from main_qvzt_com"));
    QVERIFY(rows.start());
    while (rows.moveNext())
        held.insert(rows.readText(u"yps") + QLatin1Char('|') + rows.readText(u"tel"));
    for (const QString& save : reportedSaved)
        QVERIFY2(held.contains(save), qPrintable(save));
    // A save in flight failed with its own words, or went through.
    for (const RecordSave::Outcome outcome : outcomes)
        QVERIFY2(outcome == RecordSave::Outcome::Saved || outcome == RecordSave::Outcome::Duplicate ||
                     outcome == RecordSave::Outcome::Unreachable || outcome == RecordSave::Outcome::Failed,
                 qPrintable(RecordSave::message(outcome)));

    // The import stopped where the primary went; what it counted is there, and
    // of what it did not count at most the group whose commit the primary had
    // sent to the standby but not answered.
    QCOMPARE(importResult, CsvImporter::Result::ConnectionLost);
    const int applied = importCounts.added + importCounts.updated;
    int importedHeld = 0;
    for (int i = 0; i < importLines; ++i) {
        const bool there = held.contains(importApplicant(i) + QLatin1Char('|') +
                                         QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')));
        importedHeld += there ? 1 : 0;
        if (i < applied)
            QVERIFY2(there, qPrintable(importApplicant(i)));
        else if (i >= applied + CsvImporter::groupLines)
            QVERIFY2(!there, qPrintable(importApplicant(i)));
    }
    QVERIFY2(importedHeld <= applied + CsvImporter::groupLines,
             qPrintable(QStringLiteral("%1 counted, %2 held").arg(applied).arg(importedHeld)));

    // Every road of the program leads to the new primary: the listeners hear
    // it, and a backup copies from it.
    StoreRows listeners = now.query(
        QStringLiteral("select count(*) as n from pg_stat_activity where application_name = 'tarsin-listener'"));
    QVERIFY(listeners.start() && listeners.moveNext());
    QCOMPARE(int(listeners.readInteger(u"n")), programs);
    QTemporaryDir backups;
    QVERIFY(desks.front()->db.backupTo(backups.filePath(QStringLiteral("backup.db"))));
}

QTEST_MAIN(TestTeamFailover)
#include "tst_TeamFailover.moc"
