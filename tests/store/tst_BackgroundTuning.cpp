#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

#include "TestDatabase.h"
#include "store/BackgroundTuning.h"
#include "store/DatabaseTuning.h"
#include "store/RecordStatements.h"

namespace {

QString journalMode(RecordStore& db)
{
    StoreRows mode = db.query(QStringLiteral("PRAGMA journal_mode"));
    return mode.start() && mode.moveNext() ? mode.textAt(0).toLower() : QString();
}

}  // namespace

class TestBackgroundTuning : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void indexIsBuiltWhileTheCallerGoesOn_data();
    void indexIsBuiltWhileTheCallerGoesOn();
    void doneAtOnce_data();
    void doneAtOnce();
    void otherFilesAreLeftAlone();
};

void TestBackgroundTuning::indexIsBuiltWhileTheCallerGoesOn_data()
{
    QTest::addColumn<bool>("applicantIndexBefore");
    QTest::newRow("a file never tuned") << false;
    // An earlier program made the applicant index only: the date index, as long
    // to build, is not built on the caller's thread either.
    QTest::newRow("a file with the applicant index only") << true;
}

void TestBackgroundTuning::indexIsBuiltWhileTheCallerGoesOn()
{
    // Another program holds the write lock, so the build cannot finish before
    // it lets go: start() must have returned by then, and reads on the
    // caller's connection go on meanwhile.
    QFETCH(bool, applicantIndexBefore);
    TestDatabase data;
    QVERIFY(data.isValid());
    const int records = int(BackgroundTuning::inlineRecords) + 1;
    QVERIFY(data.db().execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                                             "where i < %1) insert into main_qvzt_com (addtime, yps, tel) "
                                             "select '2024-03-05', '应聘者' || i, '138' from n")
                                  .arg(records)));
    if (applicantIndexBefore)
        QVERIFY(data.db().execute(QStringLiteral("create index %1 on main_qvzt_com (yps, tel)")
                                      .arg(QLatin1String(DatabaseTuning::applicantIndexName))));
    QVERIFY(DatabaseTuning::lacksIndexes(data.db()));
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open_v2(data.path().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // The build retries for the lock, each try reading the file a moment: the
    // other program's commit waits out such a moment, as any program's would.
    sqlite3_busy_timeout(other, 10000);
    QCOMPARE(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);

    BackgroundTuning tuning(data.db(), data.path());
    QSignalSpy finished(&tuning, &BackgroundTuning::finished);
    tuning.start();
    QVERIFY(!tuning.isDone());
    QCOMPARE(data.count(), records);
    QVERIFY(DatabaseTuning::lacksIndexes(data.db()));

    QCOMPARE(sqlite3_exec(other, "commit", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(other);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.size(), 1);
    QVERIFY(tuning.isDone());
    QVERIFY(!DatabaseTuning::lacksIndexes(data.db()));
    QCOMPARE(journalMode(data.db()), QString("wal"));
    QCOMPARE(data.count(), records);
}

void TestBackgroundTuning::doneAtOnce_data()
{
    QTest::addColumn<bool>("tunedBefore");
    QTest::addColumn<int>("records");
    QTest::newRow("tuned before") << true << 0;
    QTest::newRow("a new file") << false << 0;
    QTest::newRow("a few records") << false << 50;
}

void TestBackgroundTuning::doneAtOnce()
{
    // Either way the file has its index and log when start() returns: a program
    // reading it right after the window shows must not meet the build.
    QFETCH(bool, tunedBefore);
    QFETCH(int, records);
    TestDatabase data;
    QVERIFY(data.isValid());
    for (int i = 0; i < records; ++i)
        QVERIFY(data.add("2024-03-05", QStringLiteral("应聘者%1").arg(i), "138") > 0);
    if (tunedBefore)
        QVERIFY(DatabaseTuning::apply(data.db()));
    BackgroundTuning tuning(data.db(), data.path());
    QSignalSpy finished(&tuning, &BackgroundTuning::finished);
    tuning.start();
    QVERIFY(tuning.isDone());
    QCOMPARE(finished.size(), 1);
    QVERIFY(!DatabaseTuning::lacksIndexes(data.db()));
    QCOMPARE(journalMode(data.db()), QString("wal"));
}

void TestBackgroundTuning::otherFilesAreLeftAlone()
{
    // A file without the records table gets neither index nor log.
    TestDatabase data;
    QVERIFY(data.isValid());
    QVERIFY(data.db().execute("drop table main_qvzt_com"));
    QVERIFY(data.db().execute("create table other (x)"));
    BackgroundTuning tuning(data.db(), data.path());
    tuning.start();
    QVERIFY(tuning.isDone());
    QVERIFY(!DatabaseTuning::lacksIndexes(data.db()));
    QCOMPARE(journalMode(data.db()), QString("delete"));
    QCOMPARE(RecordStatements::countRows(data.db(), "select name from sqlite_master where type = 'index'", {}), 0);
}

QTEST_GUILESS_MAIN(TestBackgroundTuning)
#include "tst_BackgroundTuning.moc"
