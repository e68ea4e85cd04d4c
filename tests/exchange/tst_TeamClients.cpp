/*
 * Races two client processes against each other on one PostgreSQL server and checks both their
 * answers and the rows left behind. A Client prints "ready" once it can take work, holds the
 * commands sent to it until "go", then answers line by line up to "done"; the tests use this to
 * decide who runs when. The server and the folder for import files serve the whole run, while the
 * table is made anew for each data row. m_db is a third connection, used to set up, to watch locks
 * and to count.
 */
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "PgTestServer.h"
#include "exchange/CsvExporter.h"
#include "common/GbkCodec.h"
#include "store/RecordStore.h"
#include "store/TeamDatabase.h"

// Two recruiters on one team database, each a process of its own (team_client):
// the duplicate rule and "该记录已不存在！" hold across them.

namespace {

// One client process; its answers are read line by line.
class Client {
public:
    explicit Client(const QString& connection)
    {
        // The client's error output goes to the test's own, so it never mixes with the answers
        // read from standard output.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // start() does not wait. A client that fails to start shows up later, when until() returns
        // without "ready".
        m_process.start(QStringLiteral(TEAM_CLIENT), {connection});
    }
    ~Client()
    {
        // End of input asks the client to finish by itself. After ten seconds it is killed, and
        // the second wait lets it end before QProcess is destroyed. If it had already exited, the
        // kill does nothing.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }

    // Hands the commands over; they run once go() is sent.
    void send(const QStringList& commands)
    {
        for (const QString& command : commands)
            m_process.write((command + QLatin1Char('\n')).toUtf8());
        // QProcess buffers what is written, and no event loop runs between these calls, so the
        // wait is what pushes the commands out.
        m_process.waitForBytesWritten(10000);
    }
    void go()
    {
        m_process.write("go\n");
        m_process.waitForBytesWritten(10000);
    }

    // The answers up to and including the line last, or what came before a timeout.
    QStringList until(const QString& last, int milliseconds = 120000)
    {
        QStringList lines;
        QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            while (m_process.canReadLine()) {
                // Trimming removes the line end, whether "\n" or "\r\n", so answers compare equal
                // on each platform.
                lines << QString::fromUtf8(m_process.readLine()).trimmed();
                // Lines after this one stay buffered for the next call, which lets one client be
                // used for several rounds of send, go and until.
                if (lines.last() == last)
                    return lines;
            }
            // Waits in slices of 1 to 1000 ms: with 120000 ms left it waits 1000, with 300 left it
            // waits 300. An idle slice alone does not end the loop; it ends early only if the
            // process has also stopped running.
            if (!m_process.waitForReadyRead(int(qBound(qint64(1), deadline.remainingTime(), qint64(1000)))) &&
                m_process.state() != QProcess::Running)
                break;
        }
        return lines;
    }

private:
    QProcess m_process;
};

// The statement must name its number "n". A query that fails or has no row gives -1, which no
// expected count equals.
int count(RecordStore& db, const QString& sql, const QVariantList& params = {})
{
    StoreRows set = db.query(sql, params);
    return set.rewind() && set.moveNext() ? int(set.readInteger(u"n")) : -1;
}

}  // namespace

class TestTeamClients : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void sameApplicantAtTheSameMomentIsOneRecord_data();
    void sameApplicantAtTheSameMomentIsOneRecord();
    void deletedByOneWhileTheOtherChanges_data();
    void deletedByOneWhileTheOtherChanges();

private:
    // Declared before m_db and so destroyed after it: the connection goes before the server object
    // does.
    std::unique_ptr<PgTestServer> m_server;
    RecordStore m_db;
    QTemporaryDir m_dir;
};

void TestTeamClients::initTestCase()
{
    m_server = std::make_unique<PgTestServer>();
    QVERIFY2(m_server->isValid(), qPrintable(m_server->errorText()));
    QVERIFY(m_dir.isValid());
}

void TestTeamClients::init()
{
    QVERIFY2(m_db.openServer(m_server->connectionString()), qPrintable(m_db.lastError()));
    // Dropping the table first means that prepare starts from nothing, so each data row begins
    // with no records.
    QVERIFY(m_db.execute(QStringLiteral("drop table if exists main_qvzt_com")));
    QCOMPARE(TeamDatabase::prepare(m_db), TeamDatabase::Prepared::Ready);
}

void TestTeamClients::cleanup()
{
    m_db.close();
}

void TestTeamClients::sameApplicantAtTheSameMomentIsOneRecord_data()
{
    QTest::addColumn<bool>("opposite");
    QTest::newRow("both files in one order") << false;
    // Each import holds the locks of a group of lines until it commits them: in
    // opposite orders the two meet in the middle and the server ends the
    // deadlock by failing one of them, whose lines must still all be applied.
    QTest::newRow("the second file reversed") << true;
}

void TestTeamClients::sameApplicantAtTheSameMomentIsOneRecord()
{
    QFETCH(bool, opposite);
    constexpr int rounds = 5;
    constexpr int fileLines = 40;
    for (int round = 0; round < rounds; ++round) {
        // Every line a new applicant; both clients import the same lines.
        QList<QByteArray> lines;
        for (int k = 0; k < fileLines; ++k) {
            lines << Gbk::encode(QStringLiteral("3月,2025-03-05,周三,主体,邀约,导入者%1_%2,137%3,面试,是,备注,否\r\n")
                                     .arg(round)
                                     .arg(k)
                                     .arg(round * 1000 + k, 8, 10, QLatin1Char('0')));
        }
        // Returns an empty path if the file cannot be opened, which the check below turns into a
        // failure. The file is closed on return, so its bytes are written out before a client
        // reads it.
        const auto writeFile = [&](const QString& name, const QList<QByteArray>& body) {
            const QString path = m_dir.filePath(name);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return QString();
            file.write(CsvExporter::headerBytes() + body.join());
            return path;
        };
        const QString path = writeFile(QStringLiteral("round%1.csv").arg(round), lines);
        QList<QByteArray> reversed(lines.crbegin(), lines.crend());
        const QString otherPath =
            opposite ? writeFile(QStringLiteral("round%1-reversed.csv").arg(round), reversed) : path;
        QVERIFY(!path.isEmpty() && !otherPath.isEmpty());

        Client first(m_server->connectionString());
        Client second(m_server->connectionString());
        // Waiting for both here keeps the time for starting and connecting out of the race.
        QCOMPARE(first.until(QStringLiteral("ready")), QStringList{QStringLiteral("ready")});
        QCOMPARE(second.until(QStringLiteral("ready")), QStringList{QStringLiteral("ready")});
        const QString applicant = QStringLiteral("同时%1").arg(round);
        const QString add = QStringLiteral("add %1 1360000%2").arg(applicant).arg(round);
        first.send({add, QStringLiteral("import ") + path});
        second.send({add, QStringLiteral("import ") + otherPath});
        // Both are connected and hold their work: the latch opens for both at once.
        first.go();
        second.go();
        const QStringList a = first.until(QStringLiteral("done"));
        const QStringList b = second.until(QStringLiteral("done"));
        // One answer for the add, one for the import, then "done". The sizes are checked before
        // the lists are indexed.
        QCOMPARE(a.size(), 3);
        QCOMPARE(b.size(), 3);

        // One of the two added the applicant, the other was told it exists.
        QStringList adds{a[0], b[0]};
        // Either client may win, so the answers are sorted before they are compared.
        adds.sort();
        QCOMPARE(adds, (QStringList{"add Duplicate", "add Saved"}));
        // Between them each line was added once and updated once, nothing failed.
        const QStringList countsA = a[1].split(QLatin1Char(' '));
        const QStringList countsB = b[1].split(QLatin1Char(' '));
        QCOMPARE(countsA.size(), 5);
        QCOMPARE(countsB.size(), 5);
        // Only the sums are fixed, since timing decides who adds a line first. If one client adds
        // 25 lines and updates 15, the other must add 15 and update 25: 40 of each.
        QCOMPARE(countsA[1].toInt() + countsB[1].toInt(), fileLines);
        QCOMPARE(countsA[2].toInt() + countsB[2].toInt(), 0);
        QCOMPARE(countsA[3].toInt() + countsB[3].toInt(), fileLines);
        QCOMPARE(countsA[4].toInt() + countsB[4].toInt(), 0);

        QCOMPARE(count(m_db, QStringLiteral("select count(*) as n from main_qvzt_com where yps = ?"), {applicant}), 1);
        // The backslash makes the underscore literal and the last % matches any line number, so
        // round 2 counts only names that begin with 导入者2_.
        QCOMPARE(count(m_db, QStringLiteral("select count(*) as n from main_qvzt_com where yps like ?"),
                       {QStringLiteral("导入者%1\\_%").arg(round)}),
                 fileLines);
        QCOMPARE(count(m_db, QStringLiteral("select count(*) as n from (select yps, tel from main_qvzt_com group by "
                                            "yps, tel having count(*) > 1) as twice")),
                 0);
    }
}

void TestTeamClients::deletedByOneWhileTheOtherChanges_data()
{
    QTest::addColumn<bool>("betweenCountAndUpdate");
    QTest::newRow("deleted before the change") << false;
    QTest::newRow("deleted between the change's count and its update") << true;
}

void TestTeamClients::deletedByOneWhileTheOtherChanges()
{
    QFETCH(bool, betweenCountAndUpdate);
    QVERIFY(m_db.execute(QStringLiteral("insert into main_qvzt_com (yps, tel) values (?, ?)"),
                         {QStringLiteral("张三"), QStringLiteral("138")}));
    // The table was empty before the insert, so the only row is the one just added.
    StoreRows inserted = m_db.query(QStringLiteral("select id from main_qvzt_com"));
    QVERIFY(inserted.rewind() && inserted.moveNext());
    const QString id = QString::number(inserted.readInteger(u"id"));

    Client deleter(m_server->connectionString());
    Client changer(m_server->connectionString());
    QCOMPARE(deleter.until(QStringLiteral("ready")), QStringList{QStringLiteral("ready")});
    QCOMPARE(changer.until(QStringLiteral("ready")), QStringList{QStringLiteral("ready")});
    const QString change = QStringLiteral("change %1 张三 139").arg(id);
    if (!betweenCountAndUpdate) {
        // The deleter is done before the changer gets its command, so the change starts on a
        // record that is already gone.
        deleter.send({QStringLiteral("delete ") + id});
        deleter.go();
        QCOMPARE(deleter.until(QStringLiteral("done")), (QStringList{"delete ok", "done"}));
        changer.send({change});
        changer.go();
    } else {
        // The delete is made but not yet committed: the change counts the record,
        // then its update waits for the deleter's row lock.
        deleter.send({QStringLiteral("begin"), QStringLiteral("delete ") + id});
        deleter.go();
        QCOMPARE(deleter.until(QStringLiteral("done")), (QStringList{"begin ok", "delete ok", "done"}));
        changer.send({change});
        changer.go();
        // A session blocked by another transaction's row lock shows as an ungranted transactionid
        // lock. Committing before that one waiter appears could let the change start after the
        // delete, which would only repeat the first case.
        QTRY_COMPARE_WITH_TIMEOUT(
            count(m_db, QStringLiteral("select count(*) as n from pg_locks where locktype = 'transactionid' and "
                                       "not granted")),
            1, 60000);
        deleter.send({QStringLiteral("commit")});
        deleter.go();
        QCOMPARE(deleter.until(QStringLiteral("done")), (QStringList{"commit ok", "done"}));
    }
    // Both orders must end alike: the changer is told the record is gone, and its update brings no
    // row back.
    QCOMPARE(changer.until(QStringLiteral("done")), (QStringList{"change Gone", "done"}));
    QCOMPARE(count(m_db, QStringLiteral("select count(*) as n from main_qvzt_com")), 0);
}

QTEST_GUILESS_MAIN(TestTeamClients)
#include "tst_TeamClients.moc"
