#include <QSignalSpy>
#include <QTest>
#include <thread>

#include "StoreAccess.h"
#include "TestDatabase.h"
#include "store/RecordChanges.h"
#include "store/RecordStore.h"

// What the store tells of changed records: on the file every record the program
// adds or changes, by id, as it is written; on the team's server every commit,
// the program's own told apart from everyone else's.
class TestRecordChanges : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileTellsWrittenRecords_data();
    void fileTellsWrittenRecords();
    void fileTellsNothingBeforeStart();
    void fileTellsWritesOfOtherThreads();
    void serverTellsOwnFromOthers();
    void importConnectionCountsAsOwnWhileOpen();
    void reopeningMovesAStartedWatch();
};

namespace {

QList<qint64> writtenIds(const QSignalSpy& spy)
{
    QList<qint64> ids;
    for (const QList<QVariant>& call : spy)
        ids.append(call.at(0).toLongLong());
    return ids;
}

QList<RecordChanges::Source> sources(const QSignalSpy& spy)
{
    QList<RecordChanges::Source> all;
    for (const QList<QVariant>& call : spy)
        all.append(call.at(0).value<RecordChanges::Source>());
    return all;
}

}  // namespace

void TestRecordChanges::fileTellsWrittenRecords_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QList<qint64>>("told");

    // Records 1 and 2 exist before the statement runs.
    QTest::newRow("a record added") << QStringLiteral("insert into main_qvzt_com (yps) values ('新')")
                                    << QList<qint64>{3};
    QTest::newRow("two records changed") << QStringLiteral("update main_qvzt_com set bs = '改'")
                                         << QList<qint64>{1, 2};
    QTest::newRow("a delete is not told") << QStringLiteral("delete from main_qvzt_com where id = 1")
                                          << QList<qint64>{};
    QTest::newRow("another table is not told")
        << QStringLiteral("create table other (id integer primary key, v text); insert into other (v) values ('x')")
        << QList<qint64>{};
    QTest::newRow("a failed statement tells nothing")
        << QStringLiteral("insert into main_qvzt_com (no_such_column) values (1)") << QList<qint64>{};
}

void TestRecordChanges::fileTellsWrittenRecords()
{
    QFETCH(QString, statement);
    QFETCH(QList<qint64>, told);

    TestDatabase data;
    QVERIFY(data.isValid());
    QVERIFY(data.add(QStringLiteral("2024-03-01"), QStringLiteral("甲")) == 1);
    QVERIFY(data.add(QStringLiteral("2024-03-02"), QStringLiteral("乙")) == 2);
    RecordChanges& changes = data.db().changes();
    QSignalSpy written(&changes, &RecordChanges::written);
    QSignalSpy noticed(&changes, &RecordChanges::noticed);
    changes.start();

    data.db().execute(statement);
    QCOMPARE(writtenIds(written), told);
    // The file hears of no commits but its own writes, which are told above.
    QCoreApplication::processEvents();
    QCOMPARE(noticed.count(), 0);
    QVERIFY(!changes.isListening());
}

void TestRecordChanges::fileTellsNothingBeforeStart()
{
    TestDatabase data;
    QVERIFY(data.isValid());
    RecordChanges& changes = data.db().changes();
    QSignalSpy written(&changes, &RecordChanges::written);
    QVERIFY(data.add(QStringLiteral("2024-03-01"), QStringLiteral("甲")) > 0);
    QCOMPARE(written.count(), 0);

    changes.start();
    changes.start();  // once is once
    const qint64 id = data.add(QStringLiteral("2024-03-02"), QStringLiteral("乙"));
    QCOMPARE(writtenIds(written), QList<qint64>{id});
}

void TestRecordChanges::fileTellsWritesOfOtherThreads()
{
    TestDatabase data;
    QVERIFY(data.isValid());
    RecordChanges& changes = data.db().changes();
    // Told on the writer's thread, inside its statement, to a receiver without
    // a context object; a queued delivery would arrive after the check below.
    std::atomic_int told{0};
    std::atomic<Qt::HANDLE> toldOn{nullptr};
    connect(&changes, &RecordChanges::written, [&](qint64) {
        ++told;
        toldOn = QThread::currentThreadId();
    });
    changes.start();
    Qt::HANDLE writer = nullptr;
    std::thread([&] {
        writer = QThread::currentThreadId();
        data.db().execute(QStringLiteral("insert into main_qvzt_com (yps) values (?)"), {QStringLiteral("线程")});
    }).join();
    QCOMPARE(told.load(), 1);
    QCOMPARE(toldOn.load(), writer);
}

void TestRecordChanges::serverTellsOwnFromOthers()
{
    TestDatabase data(TestDatabase::Engine::Server);
    QVERIFY2(data.isValid(), qPrintable(data.errorText()));
    RecordStore colleague;
    QVERIFY(data.connect(colleague));
    RecordChanges& changes = data.db().changes();
    QSignalSpy noticed(&changes, &RecordChanges::noticed);
    QSignalSpy written(&changes, &RecordChanges::written);
    changes.start();
    QTRY_VERIFY_WITH_TIMEOUT(changes.isListening(), 10000);

    const qint64 own = data.add(QStringLiteral("2024-03-01"), QStringLiteral("自己的"));
    QVERIFY(own > 0);
    QTRY_COMPARE_WITH_TIMEOUT(sources(noticed), QList<RecordChanges::Source>{RecordChanges::Source::Self}, 5000);
    QVERIFY(colleague.execute(QStringLiteral("insert into main_qvzt_com (yps) values (?)"), {QStringLiteral("同事的")}));
    QTRY_COMPARE_WITH_TIMEOUT(sources(noticed),
                              (QList<RecordChanges::Source>{RecordChanges::Source::Self, RecordChanges::Source::Other}),
                              5000);
    // The server tells of commits, with the records each one touched, not of
    // rows as they are written.
    QCOMPARE(written.count(), 0);
    QCOMPARE(noticed.at(0).at(1).value<QList<qint64>>(), QList<qint64>{own});
    QCOMPARE(noticed.at(1).at(1).value<QList<qint64>>().size(), 1);
    QVERIFY(noticed.at(1).at(1).value<QList<qint64>>().constFirst() != own);

    QCOMPARE(changes.sourceOf(StoreAccess::serverProcess(data.db())), RecordChanges::Source::Self);
    QCOMPARE(changes.sourceOf(StoreAccess::serverProcess(colleague)), RecordChanges::Source::Other);
    // Notices missed while the listener was away may be anyone's.
    QCOMPARE(changes.sourceOf(0), RecordChanges::Source::Other);
}

void TestRecordChanges::importConnectionCountsAsOwnWhileOpen()
{
    TestDatabase data(TestDatabase::Engine::Server);
    QVERIFY2(data.isValid(), qPrintable(data.errorText()));
    RecordStore import;
    QVERIFY(import.openServerLike(data.db()));
    const int importProcess = StoreAccess::serverProcess(import);
    QVERIFY(importProcess > 0);
    QVERIFY(importProcess != StoreAccess::serverProcess(data.db()));
    QCOMPARE(data.db().changes().sourceOf(importProcess), RecordChanges::Source::Self);

    import.close();
    QCOMPARE(data.db().changes().sourceOf(importProcess), RecordChanges::Source::Other);

    // A store on the file has no server to copy: nothing opened, nothing shared.
    TestDatabase file;
    QVERIFY(file.isValid());
    RecordStore other;
    QVERIFY(!other.openServerLike(file.db()));
}

void TestRecordChanges::reopeningMovesAStartedWatch()
{
    TestDatabase first;
    TestDatabase second;
    QVERIFY(first.isValid() && second.isValid());
    RecordStore db;
    QVERIFY(db.open(first.path(), false));
    QSignalSpy written(&db.changes(), &RecordChanges::written);
    db.changes().start();
    QVERIFY(db.execute(QStringLiteral("insert into main_qvzt_com (yps) values ('一')")));
    QVERIFY(db.open(second.path(), false));
    QVERIFY(db.execute(QStringLiteral("insert into main_qvzt_com (yps) values ('二')")));
    // The file left behind tells nothing any more.
    QVERIFY(first.add(QStringLiteral("2024-03-01"), QStringLiteral("旧")) > 0);
    QCOMPARE(writtenIds(written), (QList<qint64>{1, 1}));
}

QTEST_MAIN(TestRecordChanges)
#include "tst_RecordChanges.moc"
