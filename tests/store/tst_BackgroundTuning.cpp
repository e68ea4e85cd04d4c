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
    void indexIsBuiltWhileTheCallerGoesOn();
    void tunedFileIsDoneAtOnce();
    void otherFilesAreLeftAlone();
};

void TestBackgroundTuning::indexIsBuiltWhileTheCallerGoesOn()
{
    // Another program holds the write lock, so the build cannot finish before
    // it lets go: start() must have returned by then, and reads on the
    // caller's connection go on meanwhile.
    TestDatabase data;
    QVERIFY(data.isValid());
    for (int i = 0; i < 50; ++i)
        QVERIFY(data.add("2024-03-05", QStringLiteral("应聘者%1").arg(i), "138") > 0);
    QVERIFY(DatabaseTuning::lacksApplicantIndex(data.db()));
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open_v2(data.path().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);

    BackgroundTuning tuning(data.db(), data.path());
    QSignalSpy finished(&tuning, &BackgroundTuning::finished);
    tuning.start();
    QVERIFY(!tuning.isDone());
    QCOMPARE(data.count(), 50);
    QVERIFY(DatabaseTuning::lacksApplicantIndex(data.db()));

    QCOMPARE(sqlite3_exec(other, "commit", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(other);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.size(), 1);
    QVERIFY(tuning.isDone());
    QVERIFY(!DatabaseTuning::lacksApplicantIndex(data.db()));
    QCOMPARE(journalMode(data.db()), QString("wal"));
    QCOMPARE(data.count(), 50);
}

void TestBackgroundTuning::tunedFileIsDoneAtOnce()
{
    TestDatabase data;
    QVERIFY(data.isValid());
    QVERIFY(DatabaseTuning::apply(data.db()));
    BackgroundTuning tuning(data.db(), data.path());
    QSignalSpy finished(&tuning, &BackgroundTuning::finished);
    tuning.start();
    QVERIFY(tuning.isDone());
    QCOMPARE(finished.size(), 1);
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
    QVERIFY(!DatabaseTuning::lacksApplicantIndex(data.db()));
    QCOMPARE(journalMode(data.db()), QString("delete"));
    QCOMPARE(RecordStatements::countRows(data.db(), "select name from sqlite_master where type = 'index'", {}), 0);
}

QTEST_GUILESS_MAIN(TestBackgroundTuning)
#include "tst_BackgroundTuning.moc"
