#include <QTest>

#include "TestDatabase.h"
#include "WriteLockProbe.h"
#include "editing/RecordSave.h"

using RecordSave::Outcome;

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot it is named after, which then runs once per row.
class TestRecordSave : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void values_data();
    void values();
    void addOutcomes_data();
    void addOutcomes();
    void changeRewritesAllNineColumns();
    void changeMayCollideWithAnotherRecord();
    void changeOfDeletedRecord();
    void failedStatement();
    void countAndWriteHoldTheWriteLock_data();
    void countAndWriteHoldTheWriteLock();
    void brokenCountAddsNoDuplicate();
};

namespace {

Record someValues(const QString& applicant, const QString& tel)
{
    return {0, "2024-03-05", "主体", "邀约", applicant, tel, "面试", "否", "", "否"};
}

}  // namespace

void TestRecordSave::values_data()
{
    QTest::addColumn<QString>("applicant");
    QTest::addColumn<QString>("tel");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<bool>("arrived");
    QTest::addColumn<bool>("tracked");
    QTest::addColumn<QString>("yps");
    QTest::addColumn<QString>("storedTel");
    QTest::addColumn<QString>("bs");
    QTest::addColumn<QString>("yndg");
    QTest::addColumn<QString>("yngs");

    QTest::newRow("plain") << "张三"
                           << "138"
                           << "迟到" << true << false << "张三"
                           << "138"
                           << "迟到"
                           << "是"
                           << "否";
    QTest::newRow("ASCII and full-width spaces trimmed") << "  张三　"
                                                         << "　138 "
                                                         << "" << false << true << "张三"
                                                         << "138"
                                                         << ""
                                                         << "否"
                                                         << "是";
    QTest::newRow("inner spaces stay") << "张 三"
                                       << "138 0000"
                                       << "" << false << false << "张 三"
                                       << "138 0000"
                                       << ""
                                       << "否"
                                       << "否";
    // QString::trimmed() would fail this row, since it also strips tabs and line breaks. The
    // expected values keep them, so trimming has to be limited to the two space characters.
    QTest::newRow("tabs and line breaks are not spaces") << "\t张三\n"
                                                         << "138\t"
                                                         << "" << false << false << "\t张三\n"
                                                         << "138\t"
                                                         << ""
                                                         << "否"
                                                         << "否";
    QTest::newRow("only spaces leave nothing") << " 　 "
                                               << " "
                                               << "" << false << false << ""
                                               << ""
                                               << ""
                                               << "否"
                                               << "否";
    // Each special character has its own treatment: the apostrophe becomes ’, the double quotes
    // are dropped, the comma becomes ， and the equals sign becomes 〓. The ordinary space after the
    // comma stays.
    QTest::newRow("remark sanitised") << "张三"
                                      << ""
                                      << "it's \"late\", a=b" << false << false << "张三"
                                      << ""
                                      << "it’s late， a〓b"
                                      << "否"
                                      << "否";
    // Unlike applicant and telephone, the remark is not trimmed, and its \r\n comes through
    // unchanged.
    QTest::newRow("remark keeps its spaces and lines") << "张三"
                                                       << ""
                                                       << " 一\r\n二 " << false << false << "张三"
                                                       << ""
                                                       << " 一\r\n二 "
                                                       << "否"
                                                       << "否";
}

void TestRecordSave::values()
{
    QFETCH(QString, applicant);
    QFETCH(QString, tel);
    QFETCH(QString, remark);
    QFETCH(bool, arrived);
    QFETCH(bool, tracked);

    RecordSave::Form form;
    form.date = QDate(2024, 3, 5);
    form.zt = " 主体 ";
    form.yys = "邀约";
    form.applicant = applicant;
    form.tel = tel;
    form.msr = "面试";
    form.arrived = arrived;
    form.remark = remark;
    form.tracked = tracked;
    const Record v = RecordSave::values(form);

    QTEST(v.yps, "yps");
    QTEST(v.tel, "storedTel");
    QTEST(v.bs, "bs");
    QTEST(v.yndg, "yndg");
    QTEST(v.yngs, "yngs");
    QCOMPARE(v.addtime, QStringLiteral("2024-03-05"));
    // The combo-box texts go in as they are.
    QCOMPARE(v.zt, QStringLiteral(" 主体 "));
}

void TestRecordSave::addOutcomes_data()
{
    QTest::addColumn<QString>("applicant");
    QTest::addColumn<QString>("tel");
    // The outcome travels as int, which QFETCH can read without Outcome being registered as a
    // metatype.
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("records");

    // The table holds 张三 / 13800001111.
    QTest::newRow("new applicant") << "李四"
                                   << "13900002222" << int(Outcome::Saved) << 2;
    QTest::newRow("same applicant and telephone") << "张三"
                                                  << "13800001111" << int(Outcome::Duplicate) << 1;
    QTest::newRow("same applicant, other telephone") << "张三"
                                                     << "13800009999" << int(Outcome::Saved) << 2;
    QTest::newRow("other applicant, same telephone") << "张三丰"
                                                     << "13800001111" << int(Outcome::Saved) << 2;
    // The new number is the stored one with a 0 appended, so a prefix match would wrongly report a
    // duplicate.
    QTest::newRow("telephone compared exactly") << "张三"
                                                << "138000011110" << int(Outcome::Saved) << 2;
    QTest::newRow("empty applicant writes nothing") << ""
                                                    << "13900002222" << int(Outcome::EmptyApplicant) << 1;
}

void TestRecordSave::addOutcomes()
{
    QFETCH(QString, applicant);
    QFETCH(QString, tel);
    QFETCH(int, outcome);
    QFETCH(int, records);

    TestDatabase data;
    // This record counts towards the expected total: 2 means one was added, 1 means nothing was
    // written.
    QVERIFY(data.add("2024-03-01", "张三", "13800001111"));
    QCOMPARE(int(RecordSave::save(data.db(), EditorMode::Add, 0, someValues(applicant, tel))), outcome);
    QCOMPARE(data.count(), records);
    // Looks up the exact pair, since the total alone would not show that the right values were
    // stored.
    if (outcome == int(Outcome::Saved))
        QCOMPARE(data.count("yps = ? and tel = ?", {applicant, tel}), 1);
}

void TestRecordSave::changeRewritesAllNineColumns()
{
    TestDatabase data;
    const qint64 id = data.add("2024-03-01", "旧主体", "旧邀约", "张三", "138", "旧面试", QVariant(), "旧", "是");
    const Record v{0, "2024-04-02", "新主体", "新邀约", "张三丰", "139", "新面试", "是", "新备注", "否"};
    QCOMPARE(RecordSave::save(data.db(), EditorMode::Change, id, v), Outcome::Saved);

    const QStringList columns{"addtime", "zt", "yys", "yps", "tel", "msr", "yndg", "bs", "yngs"};
    const QVariantList expected = v.values();
    for (int i = 0; i < columns.size(); ++i)
        QCOMPARE(data.value(id, columns[i]), expected[i].toString());
    QCOMPARE(data.count(), 1);
}

void TestRecordSave::changeMayCollideWithAnotherRecord()
{
    TestDatabase data;
    data.add("2024-03-01", "张三", "138");
    const qint64 other = data.add("2024-03-02", "李四", "139");
    // The duplicate check applies to adding only. A change may give a record the applicant and
    // telephone of another one, leaving two equal pairs.
    QCOMPARE(RecordSave::save(data.db(), EditorMode::Change, other, someValues("张三", "138")), Outcome::Saved);
    QCOMPARE(data.count("yps = ? and tel = ?", {"张三", "138"}), 2);
}

void TestRecordSave::changeOfDeletedRecord()
{
    TestDatabase data;
    const qint64 id = data.add("2024-03-01", "张三", "138");
    data.add("2024-03-02", "李四", "139");
    QVERIFY(data.db().execute("delete from main_qvzt_com where id = ?", {id}));
    QCOMPARE(RecordSave::save(data.db(), EditorMode::Change, id, someValues("王五", "137")), Outcome::Gone);
    // The total and the search for 王五 together show that the save neither inserted a new record
    // nor overwrote the remaining one.
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.count("yps = ?", {"王五"}), 0);
    QCOMPARE(RecordSave::message(Outcome::Gone), QStringLiteral("该记录已不存在！"));
}

void TestRecordSave::failedStatement()
{
    TestDatabase data;
    // Must be added before the triggers exist, as they would refuse this insert too.
    const qint64 id = data.add("2024-03-01", "张三", "138");
    // A trigger refusing every write stands in for a full disk or a locked file.
    QVERIFY(
        data.db().execute("create trigger refuse_insert before insert on main_qvzt_com "
                          "begin select raise(abort, 'refused'); end"));
    QVERIFY(
        data.db().execute("create trigger refuse_update before update on main_qvzt_com "
                          "begin select raise(abort, 'refused'); end"));
    // 李四 / 139 is not stored yet, so the save gets past the duplicate check and fails at the
    // insert itself. The triggers do not affect reads.
    QCOMPARE(RecordSave::save(data.db(), EditorMode::Add, 0, someValues("李四", "139")), Outcome::Failed);
    QCOMPARE(RecordSave::save(data.db(), EditorMode::Change, id, someValues("李四", "139")), Outcome::Failed);
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.value(id, "yps"), QStringLiteral("张三"));
    QCOMPARE(RecordSave::message(Outcome::Failed), QStringLiteral("保存失败，请检查输入的内容再重试！"));
}

void TestRecordSave::countAndWriteHoldTheWriteLock_data()
{
    QTest::addColumn<bool>("change");
    QTest::newRow("add: applicant count, then insert") << false;
    QTest::newRow("change: id count, then update") << true;
}

void TestRecordSave::countAndWriteHoldTheWriteLock()
{
    QFETCH(bool, change);

    // An import line holds the lock between its count and its write; the editor's
    // save must hold it over both of its own, or the two could add one applicant
    // twice. The probe asks at each statement whether the lock is held.
    TestDatabase data;
    const qint64 id = data.add("2024-03-01", "李四", "139");
    // Created after the first record is in, so that insert is not among the statements recorded.
    // The three fragments cover the count and either kind of write.
    WriteLockProbe probe(data.db(), {"from main_qvzt_com where", "insert into", "update main_qvzt_com"});
    const EditorMode mode = change ? EditorMode::Change : EditorMode::Add;
    QCOMPARE(RecordSave::save(data.db(), mode, id, someValues("张三", "138")), Outcome::Saved);
    // Expects one count and one write. Without this check the next one could pass for the wrong
    // reason: if no statement matched the fragments, the unlocked list would be empty as well.
    QCOMPARE(probe.started().size(), 2);
    QCOMPARE(probe.startedUnlocked(), QStringList());
}

void TestRecordSave::brokenCountAddsNoDuplicate()
{
    // The applicant count walks every record; one that breaks off at a damaged
    // page has not seen them all, and taking it for "none" would add an applicant
    // that is already stored a second time.
    TestDatabase data;
    QVERIFY(data.isValid());
    // One transaction around all the inserts spares a separate commit for each of the 3000
    // records.
    QVERIFY(data.db().execute("begin"));
    qint64 last = 0;
    // Enough records to spread the table over many pages, so that there are middle ones to damage.
    // The loop leaves the id of 应聘者2999 in last.
    for (int i = 0; i < 3000; ++i)
        QVERIFY((last = data.add("2024-03-05", QStringLiteral("应聘者%1").arg(i), "138")) > 0);
    QVERIFY(data.db().execute("commit"));
    QVERIFY(data.damageMiddlePages());

    // This applicant was stored last, so a walk in id order meets the damage before reaching it.
    // The result must be Failed: Saved would mean the broken count was taken as zero.
    QCOMPARE(RecordSave::save(data.db(), EditorMode::Add, 0, someValues("应聘者2999", "138")), Outcome::Failed);
    // Asks just for ids above the last one, where a new record would land, instead of counting the
    // whole damaged table.
    QCOMPARE(data.count("id > ?", {last}), 0);
}

// Starts a QCoreApplication, so no display is needed. The .moc include below is required because
// the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestRecordSave)
#include "tst_RecordSave.moc"
