#include <QProcess>
#include <QSet>
#include <QTest>
#include <memory>

#include "TestDatabase.h"
#include "common/Clock.h"
#include "records/RecycleBin.h"
#include "records/RecordsById.h"
#include "store/ChangeCommand.h"
#include "store/RecordStatements.h"

namespace {

const QString deleteOne = QStringLiteral("delete from main_qvzt_com where id = ?");

// The last change of a record as its history names it: "kind how".
QString lastChange(RecordStore& db, qint64 record)
{
    StoreRows rows = db.query(
        QStringLiteral("select kind, how from tarsin_history where record = ? order by id desc limit 1"), {record});
    return rows.moveNext() ? rows.textAt(0) + u' ' + rows.textAt(1) : QStringLiteral("<none>");
}

// Every record with its fields, "id|addtime|...|yngs", NULL as ∅.
QStringList records(RecordStore& db)
{
    StoreRows rows = db.query(QStringLiteral(
        "select id, coalesce(addtime, '∅'), coalesce(zt, '∅'), coalesce(yys, '∅'), coalesce(yps, '∅'), "
        "coalesce(tel, '∅'), coalesce(msr, '∅'), coalesce(yndg, '∅'), coalesce(bs, '∅'), coalesce(yngs, '∅') "
        "from main_qvzt_com order by id"));
    QStringList lines;
    while (rows.moveNext()) {
        QStringList fields;
        for (int i = 0; i < 10; ++i)
            fields << rows.textAt(i);
        lines << fields.join(u'|');
    }
    return lines;
}

}  // namespace

using Engine = TestDatabase::Engine;
using Restored = RecycleBin::Restored;

// The recycle bin's promises on both engines: whatever deletes a record, it
// waits in the bin with its id and values until restored, erased or purged.
class TestRecycleBin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();

    void emptyBeforeAnyDelete();
    void deletedRecordsWaitNewestFirst_data();
    void deletedRecordsWaitNewestFirst();
    void restoreBringsBackIdAndValues();
    void restoreRefused_data();
    void restoreRefused();
    void eraseTakesOutForGood();
    void purgeTakesOnlyExpired();
    void killedDeleteKeepsRecordsAndBinAgreeing_data();
    void killedDeleteKeepsRecordsAndBinAgreeing();

private:
    bool onServer() const { return m_data->engine() == Engine::Server; }
    RecordStore& db() { return m_data->db(); }
    // Makes the delete of change look days old: the file's clock is pinned
    // before the delete, the server's stamp moved back after it.
    void deleteDaysAgo(qint64 id, int days);

    std::unique_ptr<TestDatabase> m_data;
};

void TestRecycleBin::initTestCase_data()
{
    TestDatabase::addEngineRows();
}

void TestRecycleBin::init()
{
    QFETCH_GLOBAL(Engine, engine);
    m_data = std::make_unique<TestDatabase>(engine);
    QVERIFY2(m_data->isValid(), qPrintable(m_data->errorText()));
    db().settleIn();
    QTRY_VERIFY(db().isSettled());
}

void TestRecycleBin::cleanup()
{
    Clock::unpin();
    m_data.reset();
}

void TestRecycleBin::deleteDaysAgo(qint64 id, int days)
{
    const QDateTime now = QDateTime::currentDateTime();
    if (!onServer())
        Clock::pin(now.addDays(-days));
    QVERIFY(db().execute(deleteOne, {id}));
    Clock::unpin();
    if (onServer())
        QVERIFY2(db().execute(QStringLiteral("update tarsin_history set at = at - interval '1 day' * ? "
                                            "where record = ? and kind = 'deleted'"),
                             {days, id}),
                 qPrintable(db().lastError()));
}

void TestRecycleBin::emptyBeforeAnyDelete()
{
    bool ok = false;
    QCOMPARE(RecycleBin::entries(db(), &ok), QList<RecycleBin::Entry>());
    QVERIFY(ok);
    QCOMPARE(RecycleBin::purgeExpired(db()), 0);
    if (!onServer()) {
        // Reading and purging an empty bin leave the first-start file as it was.
        QCOMPARE(RecordStatements::countRows(
                     db(), QStringLiteral("select name from sqlite_master where name like 'tarsin%'"), {}),
                 0);
    }
    // A record added before any delete has nothing in the bin.
    m_data->add("2024-03-05", "张三", "138");
    QCOMPARE(RecycleBin::entries(db(), &ok), QList<RecycleBin::Entry>());
    QVERIFY(ok);
}

void TestRecycleBin::deletedRecordsWaitNewestFirst_data()
{
    QTest::addColumn<bool>("byCommand");
    QTest::newRow("the delete command") << true;
    QTest::newRow("a statement of another kind") << false;
}

void TestRecycleBin::deletedRecordsWaitNewestFirst()
{
    QFETCH(bool, byCommand);
    const qint64 first = m_data->add("2024-03-05", "主体", "邀约", "张三", "138", "面试", "是", "行一\r\n行二", QVariant());
    const qint64 second = m_data->add("2024-03-06", "李四", "139");
    const qint64 kept = m_data->add("2024-03-07", "王五", "137");
    {
        std::unique_ptr<ChangeCommand::Scope> named;
        if (byCommand)
            named = std::make_unique<ChangeCommand::Scope>(ChangeCommand::remove);
        QVERIFY(db().execute(deleteOne, {first}));
        QVERIFY(db().execute(deleteOne, {second}));
    }
    bool ok = false;
    const QList<RecycleBin::Entry> bin = RecycleBin::entries(db(), &ok);
    QVERIFY(ok);
    QCOMPARE(bin.size(), 2);
    QCOMPARE(bin.at(0).record.id, second);
    QCOMPARE(bin.at(1).record.id, first);
    const Record expected{first, "2024-03-05", "主体", "邀约", "张三", "138", "面试", "是", "行一\r\n行二", ""};
    QCOMPARE(bin.at(1).record, expected);
    QVERIFY(!bin.at(1).deletedBy.isEmpty());
    const QDateTime at = QDateTime::fromString(bin.at(1).deletedAt, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QVERIFY2(at.isValid() && qAbs(at.secsTo(QDateTime::currentDateTime())) < 600, qPrintable(bin.at(1).deletedAt));
    QCOMPARE(m_data->count(), 1);
    QCOMPARE(m_data->count("id = ?", {kept}), 1);
}

void TestRecycleBin::restoreBringsBackIdAndValues()
{
    const qint64 before = m_data->add("2024-03-04", "赵六", "136");
    const qint64 id = m_data->add(QVariant("2024-03-05 09:30"), "主体", QVariant(), "张三", "0138", "面试", "否",
                                  "备注\r\n第二行", "是");
    const qint64 after = m_data->add("2024-03-06", "李四", "139");
    const QStringList stored = records(db());
    QVERIFY(db().execute(deleteOne, {id}));
    QVERIFY(db().execute(deleteOne, {after}));
    const QList<RecycleBin::Entry> bin = RecycleBin::entries(db());
    QCOMPARE(bin.size(), 2);
    QCOMPARE(RecycleBin::restore(db(), bin.at(1)), Restored::Restored);
    QCOMPARE(RecycleBin::restore(db(), bin.at(0)), Restored::Restored);
    // The same ids and values, NULL still NULL, and the bin empty again.
    QCOMPARE(records(db()), stored);
    QCOMPARE(RecycleBin::entries(db()), QList<RecycleBin::Entry>());
    QCOMPARE(lastChange(db(), id), QStringLiteral("added 恢复"));
    QCOMPARE(lastChange(db(), before), QStringLiteral("added 其他"));
    // A record added later gets a new id, past the restored ones.
    QVERIFY(m_data->add("2024-03-08", "孙七", "135") > after);
}

void TestRecycleBin::restoreRefused_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<int>("outcome");      // on the file
    QTest::addColumn<int>("onTheServer");  // where that differs, -1 where not
    QTest::newRow("same applicant and telephone added") << "same" << int(Restored::Taken) << -1;
    QTest::newRow("same applicant, other telephone") << "otherTel" << int(Restored::Restored) << -1;
    QTest::newRow("entry erased") << "erased" << int(Restored::Gone) << -1;
    QTest::newRow("restored by a colleague") << "restored" << int(Restored::Gone) << -1;
    // The file numbers a new record one past the highest, so the id of a
    // deleted last record comes again; the server's numbering never goes back.
    QTest::newRow("its id given to a new record") << "idReused" << int(Restored::IdTaken) << int(Restored::Restored);
}

void TestRecycleBin::restoreRefused()
{
    QFETCH(QString, meanwhile);
    QFETCH(int, outcome);
    QFETCH(int, onTheServer);
    if (onServer() && onTheServer >= 0)
        outcome = onTheServer;
    const qint64 id = m_data->add("2024-03-05", "张三", "138");
    const qint64 last = m_data->add("2024-03-06", "李四", "139");
    if (meanwhile == "idReused")
        QVERIFY(db().execute(deleteOne, {last}));
    QVERIFY(db().execute(deleteOne, {id}));
    const RecycleBin::Entry entry = RecycleBin::entries(db()).value(0);
    QCOMPARE(entry.record.id, id);
    if (meanwhile == "idReused") {
        m_data->add("2024-04-01", "王五", "137");
        m_data->add("2024-04-02", "赵六", "136");
    }
    if (meanwhile == "same")
        m_data->add("2024-04-01", "张三", "138");
    else if (meanwhile == "otherTel")
        m_data->add("2024-04-01", "张三", "139");
    else if (meanwhile == "erased")
        QVERIFY(RecycleBin::erase(db(), entry.change));
    else if (meanwhile == "restored")
        QCOMPARE(RecycleBin::restore(db(), entry), Restored::Restored);
    const QStringList stored = records(db());
    const int entries = int(RecycleBin::entries(db()).size());

    QCOMPARE(int(RecycleBin::restore(db(), entry)), outcome);
    if (outcome == int(Restored::Restored)) {
        QCOMPARE(m_data->count("id = ?", {id}), 1);
        QCOMPARE(RecycleBin::entries(db()).size(), entries - 1);
    } else {
        // Nothing restored, nothing taken out of the bin.
        QCOMPARE(records(db()), stored);
        QCOMPARE(RecycleBin::entries(db()).size(), entries);
    }
}

void TestRecycleBin::eraseTakesOutForGood()
{
    const qint64 id = m_data->add("2024-03-05", "张三", "138");
    const qint64 other = m_data->add("2024-03-06", "李四", "139");
    QVERIFY(db().execute(deleteOne, {id}));
    QVERIFY(db().execute(deleteOne, {other}));
    const QList<RecycleBin::Entry> bin = RecycleBin::entries(db());
    QVERIFY(RecycleBin::erase(db(), bin.at(1).change));
    QVERIFY(!RecycleBin::erase(db(), bin.at(1).change));
    QCOMPARE(RecycleBin::entries(db()), QList<RecycleBin::Entry>{bin.at(0)});
    // The history of the delete stays.
    QCOMPARE(lastChange(db(), id), QStringLiteral("deleted 其他"));
}

void TestRecycleBin::purgeTakesOnlyExpired()
{
    const qint64 old = m_data->add("2024-03-05", "张三", "138");
    const qint64 almost = m_data->add("2024-03-06", "李四", "139");
    const qint64 fresh = m_data->add("2024-03-07", "王五", "137");
    deleteDaysAgo(old, 31);
    deleteDaysAgo(almost, 29);
    QVERIFY(db().execute(deleteOne, {fresh}));
    QCOMPARE(RecycleBin::purgeExpired(db()), 1);
    QList<qint64> left;
    for (const RecycleBin::Entry& entry : RecycleBin::entries(db()))
        left << entry.record.id;
    QCOMPARE(left, (QList<qint64>{fresh, almost}));
    QCOMPARE(RecycleBin::purgeExpired(db()), 0);
    // Only the bin's entry goes: the history of the record stays.
    QCOMPARE(lastChange(db(), old), QStringLiteral("deleted 其他"));
    if (onServer()) {
        // The owner's period decides on the server.
        QVERIFY(db().execute(QStringLiteral("update tarsin_history_bin_days set days = 20")));
        QCOMPARE(RecycleBin::purgeExpired(db()), 1);
        QCOMPARE(RecycleBin::entries(db()).size(), 1);
    }
}

void TestRecycleBin::killedDeleteKeepsRecordsAndBinAgreeing_data()
{
    QTest::addColumn<QByteArray>("killedAfter");
    QTest::newRow("killed while deleting") << QByteArray("halfway");
    QTest::newRow("killed after the last row") << QByteArray("done");
}

void TestRecycleBin::killedDeleteKeepsRecordsAndBinAgreeing()
{
    QFETCH(QByteArray, killedAfter);
    constexpr int count = 400;
    QHash<qint64, Record> original;
    for (int i = 0; i < count; ++i) {
        const Record record{0, "2024-03-05", "主体", "邀约", QStringLiteral("应聘者%1").arg(i),
                            QString::number(13800000000LL + i), "面试", "否", QStringLiteral("备注%1").arg(i), "是"};
        const qint64 id = m_data->add(record.addtime, record.zt, record.yys, record.yps, record.tel, record.msr,
                                      record.yndg, record.bs, record.yngs);
        QVERIFY(id > 0);
        original.insert(id, record);
        original[id].id = id;
    }

    QProcess child;
    child.start(QStringLiteral(DELETE_CHILD),
                {onServer() ? QStringLiteral("server") : QStringLiteral("file"), m_data->address()});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    QByteArray output;
    while (!output.contains(killedAfter) && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        output += child.readAllStandardOutput();
    }
    QVERIFY2(output.contains(killedAfter), output.constData());
    child.kill();
    QVERIFY(child.waitForFinished(10000));

    QSet<qint64> left;
    StoreRows rows = db().query(QStringLiteral("select id from main_qvzt_com"));
    while (rows.moveNext())
        left.insert(rows.integerAt(0));
    QVERIFY(left.size() <= count / 2);
    if (killedAfter == "done")
        QVERIFY(left.isEmpty());
    // Every record is either still there or in the bin, whole; never both, never neither.
    const QList<RecycleBin::Entry> bin = RecycleBin::entries(db());
    QSet<qint64> binned;
    for (const RecycleBin::Entry& entry : bin) {
        QVERIFY2(original.contains(entry.record.id), qPrintable(QString::number(entry.record.id)));
        QCOMPARE(entry.record, original.value(entry.record.id));
        binned.insert(entry.record.id);
    }
    QCOMPARE(binned.size(), bin.size());
    QVERIFY(!binned.intersects(left));
    QCOMPARE(binned.size() + left.size(), count);
    QCOMPARE(RecordStatements::countRows(db(), QStringLiteral("select id from tarsin_history where kind = 'deleted'"),
                                         {}),
             int(binned.size()));
}

QTEST_GUILESS_MAIN(TestRecycleBin)
#include "tst_RecycleBin.moc"
