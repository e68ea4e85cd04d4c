#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "TestDatabase.h"
#include "store/DatabaseTuning.h"
#include "store/IdleCheckpoint.h"

namespace {

// What a user who copies the database file by hand gets: the file alone, no log.
int recordsInCopyOfFile(const QString& path)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.qvzt"));
    if (!QFile::copy(path, copy))
        return -1;
    RecordStore db;
    if (!db.open(copy, false))
        return -1;
    StoreRows rows = db.query(QStringLiteral("select id from main_qvzt_com"));
    return rows.rewind() ? rows.recordCount() : -1;
}

// A long period: the test takes every look itself, so no timer can race it.
constexpr std::chrono::hours noTimer(1);

}  // namespace

class TestIdleCheckpoint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void fileAloneHoldsEveryRecordOnceIdle();
    void writesPostponeTheCopy();
    void closeLeavesEveryRecordInTheFile();
    void longWriteCopiesTheLogBackOnce_data();
    void longWriteCopiesTheLogBackOnce();

private:
    TestDatabase* m_data = nullptr;
};

void TestIdleCheckpoint::init()
{
    m_data = new TestDatabase;
    QVERIFY(m_data->isValid());
    QVERIFY(DatabaseTuning::apply(m_data->db()));
}

void TestIdleCheckpoint::cleanup()
{
    delete m_data;
}

void TestIdleCheckpoint::fileAloneHoldsEveryRecordOnceIdle()
{
    IdleCheckpoint idle(m_data->db(), nullptr, noTimer);
    for (int i = 0; i < 20; ++i)
        QVERIFY(m_data->add("2024-03-05", QStringLiteral("应聘者%1").arg(i), "138") > 0);
    // The commits sit in the log: the file alone lacks them.
    QCOMPARE(recordsInCopyOfFile(m_data->path()), 0);

    QVERIFY(!idle.look());  // the writes are seen; the next quiet look copies
    QCOMPARE(recordsInCopyOfFile(m_data->path()), 0);
    QVERIFY(idle.look());
    QCOMPARE(recordsInCopyOfFile(m_data->path()), 20);
    QCOMPARE(QFileInfo(m_data->path() + "-wal").size(), 0);
}

void TestIdleCheckpoint::writesPostponeTheCopy()
{
    IdleCheckpoint idle(m_data->db(), nullptr, noTimer);
    QVERIFY(!idle.look());  // nothing written: nothing to copy
    QVERIFY(m_data->add("2024-03-05", "张三", "138") > 0);
    QVERIFY(!idle.look());
    QVERIFY(m_data->add("2024-03-06", "李四", "139") > 0);
    QVERIFY(!idle.look());  // still writing
    QCOMPARE(recordsInCopyOfFile(m_data->path()), 0);
    QVERIFY(idle.look());
    QCOMPARE(recordsInCopyOfFile(m_data->path()), 2);
    QVERIFY(!idle.look());  // copied once, not again
}

void TestIdleCheckpoint::closeLeavesEveryRecordInTheFile()
{
    // Another program has the file open, so the engine's own copy at the last
    // close does not happen; the program's close copies the log back itself.
    RecordStore other;
    QVERIFY(other.open(m_data->path(), false));
    QVERIFY(other.query("select count(*) from main_qvzt_com").rewind());
    for (int i = 0; i < 5; ++i)
        QVERIFY(m_data->add("2024-03-05", QStringLiteral("应聘者%1").arg(i), "138") > 0);
    QCOMPARE(recordsInCopyOfFile(m_data->path()), 0);
    m_data->db().close();
    QCOMPARE(recordsInCopyOfFile(m_data->path()), 5);
}

void TestIdleCheckpoint::longWriteCopiesTheLogBackOnce_data()
{
    QTest::addColumn<int>("longWrites");  // alive while the records are written
    QTest::addColumn<int>("endedBefore");  // of them, ended before the writes
    QTest::addRow("no long write") << 0 << 0;
    QTest::addRow("a long write") << 1 << 0;
    QTest::addRow("two overlapping, one ended") << 2 << 1;
    QTest::addRow("one, ended") << 1 << 1;
}

void TestIdleCheckpoint::longWriteCopiesTheLogBackOnce()
{
    QFETCH(int, longWrites);
    QFETCH(int, endedBefore);
    RecordStore& db = m_data->db();
    // A small log, so that a few records pass its size.
    QVERIFY(db.execute("PRAGMA wal_autocheckpoint=8"));
    std::vector<std::unique_ptr<RecordStore::LongWrite>> runs;
    for (int i = 0; i < longWrites; ++i)
        runs.push_back(std::make_unique<RecordStore::LongWrite>(db));
    for (int i = 0; i < endedBefore; ++i)
        runs.pop_back();
    const QString remark(6000, QChar(u'备'));
    constexpr int records = 30;
    for (int i = 0; i < records; ++i)
        QVERIFY(m_data->add("2024-03-05", "", "", QStringLiteral("应聘者%1").arg(i), "138", "", "否", remark, "否") > 0);
    const int inFile = recordsInCopyOfFile(m_data->path());
    if (runs.empty()) {
        // The engine copied the log back on the way.
        QVERIFY2(inFile > 0, qPrintable(QString::number(inFile)));
        return;
    }
    // Every record is still in the log alone, until the run's own copy.
    QCOMPARE(inFile, 0);
    runs.clear();
    QVERIFY(db.checkpoint());
    QCOMPARE(recordsInCopyOfFile(m_data->path()), records);
    // Once the runs are over the log is copied back on the way again.
    for (int i = 0; i < records; ++i)
        QVERIFY(m_data->add("2024-03-06", "", "", QStringLiteral("后来%1").arg(i), "139", "", "否", remark, "否") > 0);
    QVERIFY(recordsInCopyOfFile(m_data->path()) > records);
}

QTEST_GUILESS_MAIN(TestIdleCheckpoint)
#include "tst_IdleCheckpoint.moc"
