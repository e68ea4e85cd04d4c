#include <QTest>
#include <memory>

#include "TestDatabase.h"
#include "records/DayInterviews.h"
#include "records/Record.h"
#include "records/RecordsById.h"
#include "store/RecordStatements.h"
#include "store/RecordStore.h"

using Engine = TestDatabase::Engine;

// The record's one home against the tables the program really opens: the
// first-start file and the team's schema. Every case runs on both engines.
class TestRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();

    void namesAreTheStoredColumnsInOrder();
    void readPutsEveryColumnInItsField_data();
    void readPutsEveryColumnInItsField();
    void valuesBindInTableOrder();
    void dayReadGivesWholeRecords();
    void yesConditionsSplitEveryRecord_data();
    void yesConditionsSplitEveryRecord();

private:
    RecordStore& db() { return m_data->db(); }
    std::unique_ptr<TestDatabase> m_data;
};

Q_DECLARE_METATYPE(Record)

void TestRecords::initTestCase_data()
{
    TestDatabase::addEngineRows();
}

void TestRecords::init()
{
    QFETCH_GLOBAL(Engine, engine);
    m_data = std::make_unique<TestDatabase>(engine);
    QVERIFY2(m_data->isValid(), qPrintable(m_data->errorText()));
}

void TestRecords::cleanup()
{
    m_data.reset();
}

void TestRecords::namesAreTheStoredColumnsInOrder()
{
    // Written out here, not taken from RecordTable: the names the schema fixes.
    const QStringList stored{"id", "addtime", "zt", "yys", "yps", "tel", "msr", "yndg", "bs", "yngs"};
    StoreRows all = db().query(QStringLiteral("select * from main_qvzt_com"));
    QVERIFY(all.start());
    QCOMPARE(all.columnNames(), stored);

    StoreRows records = db().query(Records::selectRecords());
    QVERIFY(records.start());
    QCOMPARE(records.columnNames(), stored);
    QCOMPARE(QString(RecordTable::table()), QStringLiteral("main_qvzt_com"));
    for (int f = 0; f < RecordTable::FieldCount; ++f)
        QCOMPARE(QString(RecordTable::columnName(RecordTable::Field(f))), stored[1 + f]);
}

void TestRecords::readPutsEveryColumnInItsField_data()
{
    QTest::addColumn<QVariantList>("stored");  // addtime .. yngs as written by hand; null for NULL
    QTest::addColumn<Record>("read");

    QTest::newRow("each column its own text")
        << QVariantList{"2024-03-05", "主体甲", "邀约乙", "张三", "0138", "面试丙", "是", "备注", "否"}
        << Record{0, "2024-03-05", "主体甲", "邀约乙", "张三", "0138", "面试丙", "是", "备注", "否"};
    QTest::newRow("NULL reads as empty") << QVariantList{QVariant(), QVariant(), QVariant(), "李四",    QVariant(),
                                                         QVariant(), QVariant(), QVariant(), QVariant()}
                                         << Record{0, "", "", "", "李四", "", "", "", "", ""};
    QTest::newRow("stored text unchanged: a time, CR LF, a quote")
        << QVariantList{"2024-03-05 10:15", "z", "y", "it's", "+86 138", "m", "其他", "第一行\r\n第二行", ""}
        << Record{0, "2024-03-05 10:15", "z", "y", "it's", "+86 138", "m", "其他", "第一行\r\n第二行", ""};
}

void TestRecords::readPutsEveryColumnInItsField()
{
    QFETCH(QVariantList, stored);
    QFETCH(Record, read);
    m_data->addDated(QStringLiteral("2000-01-01"));  // another record, which must not be read
    const qint64 id =
        m_data->add(stored[0], stored[1], stored[2], stored[3], stored[4], stored[5], stored[6], stored[7], stored[8]);
    QVERIFY(id > 0);
    read.id = id;

    QHash<qint64, Record> found;
    QVERIFY(RecordsById::readFull(db(), &id, 1, found));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.value(id), read);

    StoreRows rows = db().query(Records::selectRecords() + QStringLiteral(" where id = ?"), {id});
    QVERIFY(rows.start() && rows.moveNext());
    QCOMPARE(Records::read(rows), read);
}

void TestRecords::valuesBindInTableOrder()
{
    const Record record{0, "2024-03-05", "主体", "邀约", "王五", "021", "面试", "否", "备", "是"};
    QVERIFY(RecordStatements::insertRecord(db(), record.values()));
    StoreRows rows = db().query(QStringLiteral("select id from main_qvzt_com where yps = ?"), {record.yps});
    QVERIFY(rows.start() && rows.moveNext());
    const qint64 id = rows.integerAt(0);
    rows.close();
    const QStringList columns{"addtime", "zt", "yys", "yps", "tel", "msr", "yndg", "bs", "yngs"};
    const QStringList expected{record.addtime, record.zt,   record.yys, record.yps, record.tel,
                               record.msr,     record.yndg, record.bs,  record.yngs};
    for (int i = 0; i < columns.size(); ++i)
        QCOMPARE(m_data->value(id, columns[i]), expected[i]);
    for (int f = 0; f < RecordTable::FieldCount; ++f)
        QCOMPARE(record[RecordTable::Field(f)], expected[f]);
}

void TestRecords::dayReadGivesWholeRecords()
{
    const qint64 late = m_data->add("2024-03-05 14:00", "甲", "乙", "张三", "138", "丙", "是", "下午", "是");
    const qint64 early = m_data->add("2024-03-05 09:30", "丁", "戊", "李四", "139", "己", QVariant(), "上午", "否");
    m_data->add("2024-03-06", "甲", "乙", "王五", "137", "丙", "否", "", "否");
    const DayInterviews::Day day = DayInterviews::read(db(), QDate(2024, 3, 5));
    QVERIFY(day.ok);
    QCOMPARE(day.interviews.size(), 2);
    QCOMPARE(day.interviews[0], (Record{early, "2024-03-05 09:30", "丁", "戊", "李四", "139", "己", "", "上午", "否"}));
    QCOMPARE(day.interviews[1],
             (Record{late, "2024-03-05 14:00", "甲", "乙", "张三", "138", "丙", "是", "下午", "是"}));
    QVERIFY(day.interviews[1].arrived());
    QVERIFY(day.interviews[1].tracked());
    QVERIFY(!day.interviews[0].arrived());
}

void TestRecords::yesConditionsSplitEveryRecord_data()
{
    QTest::addColumn<int>("field");
    QTest::newRow("yndg") << int(RecordTable::Yndg);
    QTest::newRow("yngs") << int(RecordTable::Yngs);
}

void TestRecords::yesConditionsSplitEveryRecord()
{
    QFETCH(int, field);
    const QVariantList flags{"是", "否", QVariant(), "", "是的", " 是"};
    for (const QVariant& flag : flags)
        QVERIFY(m_data->add("2024-03-05", "z", "y", "p", "t", "m", flag, "", flag) > 0);
    const auto count = [this](const QString& condition) {
        return RecordStatements::countRows(db(), QStringLiteral("select id from main_qvzt_com where ") + condition, {});
    };
    const RecordTable::Field flag = RecordTable::Field(field);
    // Only "是" counts as yes; NULL and every other text as no.
    QCOMPARE(count(RecordTable::isYes(flag)), 1);
    QCOMPARE(count(RecordTable::isNotYes(flag)), int(flags.size()) - 1);
}

QTEST_MAIN(TestRecords)
#include "tst_Records.moc"
