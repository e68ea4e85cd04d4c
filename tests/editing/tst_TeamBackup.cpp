#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "FileHash.h"
#include "PgTestServer.h"
#include "RecordRows.h"
#include "ScriptedPrompts.h"
#include "StoreAccess.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "browser/RecordBrowser.h"
#include "editing/AutoBackup.h"
#include "common/Clock.h"
#include "store/DatabaseFile.h"
#include "store/PgSnapshotCopy.h"
#include "store/PgWait.h"
#include "store/RecordStore.h"
#include "store/TeamDatabase.h"

// Backups in team mode: an embedded database file written from one snapshot of
// the server's table, whatever colleagues write while it is copied.
class TestTeamBackup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void backupOpensAsEmbeddedFileWithEveryRow();
    void automaticBackupInTeamMode();
    void backupCommandInTeamMode();
    void snapshotWhileColleagueWrites();
    void failureLeavesTargetUnchanged_data();
    void failureLeavesTargetUnchanged();
    void serverStoppingMidCopyLeavesTargetUnchanged_data();
    void serverStoppingMidCopyLeavesTargetUnchanged();

private:
    void fill(int rows);
    QString database() const { return QStringLiteral("b%1").arg(m_round); }

    std::unique_ptr<PgTestServer> m_server;
    RecordStore m_admin;  // the cluster's own database, for making one per test
    RecordStore m_db;
    int m_round = 0;
};

namespace {

QList<QStringList> embeddedRows(const QString& path)
{
    RecordStore file;
    if (!file.open(path, false))
        return {{"<cannot open>"}};
    return recordRows(file);
}

QString pragma(const QString& path, const QString& name)
{
    RecordStore file;
    if (!file.open(path, false))
        return {};
    StoreRows set = file.query("PRAGMA " + name);
    return set.start() && set.moveNext() ? set.textAt(0) : QString();
}

}  // namespace

void TestTeamBackup::initTestCase()
{
    m_server = std::make_unique<PgTestServer>();
    QVERIFY2(m_server->isValid(), qPrintable(m_server->errorText()));
    QVERIFY2(m_admin.openServer(m_server->connectionString()), qPrintable(m_admin.lastError()));
}

void TestTeamBackup::init()
{
    ++m_round;
    // A database of its own per test: what one leaves behind never meets the next.
    QVERIFY(m_admin.execute("create database " + database()));
    QVERIFY2(m_db.openServer(m_server->connectionString(database())), qPrintable(m_db.lastError()));
    QCOMPARE(TeamDatabase::prepare(m_db), TeamDatabase::Prepared::Ready);
}

void TestTeamBackup::cleanup()
{
    m_db.close();
}

// rows records with ids that leave gaps, NULLs, empty texts, quotes, commas,
// Chinese and characters outside the basic plane.
void TestTeamBackup::fill(int rows)
{
    QVERIFY(m_db.execute(
        "insert into main_qvzt_com (id, addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
        "select g * 3, '2024-03-' || lpad((g % 28 + 1)::text, 2, '0'), "
        "case when g % 7 = 0 then null else '主体' || g end, case when g % 5 = 0 then '' else 'yys' || g end, "
        "'应聘者' || g, '138' || lpad(g::text, 8, '0'), '面试人', case when g % 3 = 0 then '是' else '否' end, "
        "case when g % 11 = 0 then null else 'it''s, \"备注\" 𠀀 ' || g end, case when g % 4 = 0 then null else '否' "
        "end from generate_series(1, ?) g",
        {rows}));
    QVERIFY(m_db.execute("select setval(pg_get_serial_sequence('main_qvzt_com', 'id'), ?)", {rows * 3}));
}

void TestTeamBackup::backupOpensAsEmbeddedFileWithEveryRow()
{
    fill(60);
    QTemporaryDir target;
    const QString path = target.filePath("招聘信息管理_20240305.qvzt");
    QVERIFY2(m_db.backupTo(path), qPrintable(m_db.lastError()));

    const QList<QStringList> team = recordRows(m_db);
    QCOMPARE(team.size(), 60);
    QCOMPARE(embeddedRows(path), team);
    // The same kind of file the program makes for itself.
    QCOMPARE(pragma(path, "page_size"), QStringLiteral("1024"));
    QCOMPARE(pragma(path, "encoding"), QStringLiteral("UTF-8"));
    RecordStore file;
    QVERIFY(file.open(path, false));
    StoreRows schema = file.query("select sql from sqlite_master where name = 'main_qvzt_com'");
    QVERIFY(schema.start() && schema.moveNext());
    QCOMPARE(schema.textAt(0), QString::fromLatin1(DatabaseFile::createTableStatement));
    // The embedded file goes on numbering after the highest id it holds.
    QVERIFY(file.execute("insert into main_qvzt_com (yps) values ('新')"));
    QCOMPARE(recordRows(file).last().first(), QStringLiteral("181"));
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"招聘信息管理_20240305.qvzt"});
}

void TestTeamBackup::automaticBackupInTeamMode()
{
    fill(5);
    QTemporaryDir programDir;
    ScriptedPrompts prompts;
    AutoBackup backup(m_db, prompts, programDir.path());
    QCOMPARE(backup.take(), AutoBackup::Outcome::Taken);
    const QStringList taken = QDir(backup.folder()).entryList(QDir::Files);
    QCOMPARE(taken.size(), 1);
    QCOMPARE(embeddedRows(QDir(backup.folder()).filePath(taken.first())), recordRows(m_db));
    QVERIFY(prompts.shown().isEmpty());
}

void TestTeamBackup::backupCommandInTeamMode()
{
    fill(8);
    // The program as a recruiter starts it, with date/server.conf naming the server.
    QTemporaryDir programDir;
    QVERIFY(QDir(programDir.path()).mkpath("date"));
    QFile conf(TeamDatabase::configPath(programDir.path()));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(m_server->connectionString(database()).toUtf8() + "\n");
    conf.close();
    RecordStore db;
    ScriptedPrompts prompts;
    Clock::pin(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    auto unpin = qScopeGuard([] { Clock::unpin(); });
    WindowFixture program(db, prompts, programDir.path());
    QVERIFY(program.open());
    QVERIFY(StoreAccess::isTeam(db));
    QVERIFY(program.waitIdle());
    MainWindow& window = program.window();

    QTemporaryDir target;
    prompts.queueFileName(target.filePath("团队备份"));
    window.triggerToolbarButton(MainWindow::BackupButton);
    QTRY_COMPARE_WITH_TIMEOUT(prompts.messages(), QStringList{"数据库备份成功！！！"}, 20000);
    QCOMPARE(prompts.shown().first().file.fileName, QStringLiteral("招聘信息管理_20240305"));
    QCOMPARE(embeddedRows(target.filePath("团队备份.qvzt")), recordRows(m_db));
}

void TestTeamBackup::snapshotWhileColleagueWrites()
{
    fill(12000);
    const QList<QStringList> atStart = recordRows(m_db);
    RecordStore colleague;
    QVERIFY(colleague.openServer(m_server->connectionString(database())));

    // Between the batches a colleague adds, changes and deletes records; each
    // write is committed before the copy reads its next batch.
    int batches = 0;
    PgSnapshotCopy copy(m_server->connectionString(database()).toUtf8());
    copy.setBatchRows(5000);
    copy.setAfterBatch([&](qint64 copied) {
        ++batches;
        QCOMPARE(copied, qint64(5000) * batches);
        QVERIFY(colleague.execute("insert into main_qvzt_com (yps, tel) values (?, ?)", {"后来的", "139"}));
        QVERIFY(colleague.execute("update main_qvzt_com set bs = ? where id = ?", {"改过", 36000}));
        QVERIFY(colleague.execute("delete from main_qvzt_com where id in (3, 35997)"));
    });
    QTemporaryDir target;
    QVERIFY2(copy.writeTo(target.filePath("b.qvzt")), qPrintable(copy.lastError()));
    QCOMPARE(batches, 2);

    QCOMPARE(embeddedRows(target.filePath("b.qvzt")), atStart);
    // The colleague's writes did land: the copy left them out, not the server.
    const QList<QStringList> now = recordRows(m_db);
    QCOMPARE(now.size(), atStart.size() + 2 - 2);
    QVERIFY(now != atStart);
}

void TestTeamBackup::failureLeavesTargetUnchanged_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<bool>("folderIsAFile");

    QTest::newRow("no such database") << "dbname=nothing_here" << QString() << false;
    QTest::newRow("no records table") << QString() << "drop table main_qvzt_com" << false;
    QTest::newRow("a column gone") << QString() << "alter table main_qvzt_com drop column bs" << false;
    // A folder that is a regular file fails for root too.
    QTest::newRow("target folder is a file") << QString() << QString() << true;
}

void TestTeamBackup::failureLeavesTargetUnchanged()
{
    QFETCH(QString, connection);
    QFETCH(QString, setUp);
    QFETCH(bool, folderIsAFile);
    fill(20);
    if (!setUp.isEmpty())
        QVERIFY(m_db.execute(setUp));
    QTemporaryDir target;
    const QString path = target.filePath("旧备份.qvzt");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("the earlier backup");
    old.close();

    PgSnapshotCopy copy(
        (m_server->connectionString(database()) + (connection.isEmpty() ? QString() : " " + connection)).toUtf8());
    QVERIFY(!copy.writeTo(folderIsAFile ? path + "/inside.qvzt" : path));
    QVERIFY(!copy.lastError().isEmpty());
    QCOMPARE(fileHash(path), QCryptographicHash::hash("the earlier backup", QCryptographicHash::Sha256));
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{"旧备份.qvzt"});
}

void TestTeamBackup::serverStoppingMidCopyLeavesTargetUnchanged_data()
{
    QTest::addColumn<bool>("hangs");
    QTest::newRow("server shut down") << false;
    // Its processes stopped: the connection stays open and nothing answers.
    QTest::newRow("server hangs") << true;
}

void TestTeamBackup::serverStoppingMidCopyLeavesTargetUnchanged()
{
    QFETCH(bool, hangs);
    fill(300);
    QTemporaryDir target;
    const QString path = target.filePath("旧备份.qvzt");
    QVERIFY(m_db.backupTo(path));
    const QByteArray before = fileHash(path);
    QVERIFY(m_db.execute("delete from main_qvzt_com where id < 100"));

    PgSnapshotCopy copy(m_server->connectionString(database()).toUtf8());
    copy.setBatchRows(100);
    copy.setAfterBatch([&](qint64) { QVERIFY(hangs ? m_server->pause() : m_server->stop()); });
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!copy.writeTo(path));
    // The copy's own deadline ends the wait on a server that hangs.
    QVERIFY2(waited.elapsed() < PgWait::answerMilliseconds + 3000, qPrintable(QString::number(waited.elapsed())));
    QVERIFY(hangs ? m_server->resume() : m_server->start());
    QCOMPARE(fileHash(path), before);
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"旧备份.qvzt"});

    // With the server back, the next backup works and holds the rows as they are now.
    // The shared connection may fail its first call after the restart, then comes back.
    QTRY_VERIFY(m_db.execute("select 1"));
    QVERIFY2(m_db.backupTo(path), qPrintable(m_db.lastError()));
    QCOMPARE(embeddedRows(path), recordRows(m_db));
    QCOMPARE(embeddedRows(path).size(), 300 - 33);
}

QTEST_MAIN(TestTeamBackup)
#include "tst_TeamBackup.moc"
