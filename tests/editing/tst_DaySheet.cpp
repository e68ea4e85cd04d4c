/*
 * Checks DaySheet against a real store, once per engine. Before each test init() makes a new
 * database with twelve records whose dates are spelled in different ways; a test then reads one
 * day into a sheet and compares the DayInterview rows it holds. Marking goes the other way, from
 * the sheet into the store, so those tests look at both the stored columns and the sheet's own
 * rows. The last test asks the database for its query plan instead of using a sheet.
 */
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "PgTestServer.h"
#include "TestDatabase.h"
#include "editing/DaySheet.h"
#include "store/DatabaseTuning.h"
#include "store/RecordChanges.h"
#include "store/RecordStatements.h"

// The day's interview sheet without its window, on both engines: which records
// belong to a day, their order by time, and marking an arrival through the
// editor's save.
class TestDaySheet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();
    void listsTheDay_data();
    void listsTheDay();
    void keepsTheStoredTexts();
    void minuteOfDay_data();
    void minuteOfDay();
    void marksArrived_data();
    void marksArrived();
    void markedRecordKeepsItsOtherColumns();
    void markingWithTheServerGoneSaysSo();
    void dayReadUsesTheDateIndex();

private:
    qint64 addDated(const QVariant& addtime, const QString& applicant);
    std::unique_ptr<TestDatabase> m_data;
};

void TestDaySheet::initTestCase_data()
{
    // These are global rows: the whole set of tests runs once for each, and init() picks up the
    // engine with QFETCH_GLOBAL.
    TestDatabase::addEngineRows();
}

void TestDaySheet::init()
{
    QFETCH_GLOBAL(TestDatabase::Engine, engine);
    // init() runs before each data row too, so a record marked, deleted or guarded by a trigger in
    // one row is not seen by the next.
    m_data = std::make_unique<TestDatabase>(engine);
    QVERIFY2(m_data->isValid(), qPrintable(m_data->errorText()));
    // Booked in this order; the sheet lists them by the time of day.
    addDated("2024-03-05 15:00", "李四");
    addDated("2024-03-05", "张三");
    addDated("2024-03-05 09:30", "王五");
    addDated("2024-03-05 9:05", "赵六");  // after 09:30 as text, before it as time
    addDated("2024-03-05T08:00", "钱七");
    addDated("2024-03-04 23:59", "昨天");
    addDated("2024-03-06", "明天");
    addDated("2024/03/05", "斜线");  // another spelling of the day: not in its range
    addDated("20240305", "数字");
    addDated(QVariant(), "无日期");
    addDated("2024-03-05下午", "无时间");  // in the range, names no time: first
    addDated("2024-03-05 15:00", "孙八");  // the same time as 李四, booked later
}

void TestDaySheet::cleanup()
{
    // The sheets are locals of the tests, so they are gone before the database they were built on
    // is dropped.
    m_data.reset();
}

// Adds a record in which only the date and the applicant vary, and returns its id. The telephone
// number comes from the length of the name, 李四 giving 1382 and 无日期 giving 1383, so it does not
// tell records apart. yndg is 否, which leaves each record open to being marked.
qint64 TestDaySheet::addDated(const QVariant& addtime, const QString& applicant)
{
    return m_data->add(addtime, QStringLiteral("主体甲"), QStringLiteral("小王"), applicant,
                       QStringLiteral("138%1").arg(applicant.size()), QStringLiteral("老李"), QStringLiteral("否"),
                       QStringLiteral("备注"), QStringLiteral("否"));
}

void TestDaySheet::listsTheDay_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QStringList>("applicants");

    // By minute of the day this is -1, 0, 480, 545, 570, 900, 900. The two at 15:00 keep the order
    // of booking, so 李四 stays before 孙八.
    QTest::newRow("a full day by time, date alone at midnight, no time first")
        << QDate(2024, 3, 5) << QStringList{"无时间", "张三", "钱七", "赵六", "王五", "李四", "孙八"};
    QTest::newRow("late the day before") << QDate(2024, 3, 4) << QStringList{"昨天"};
    QTest::newRow("the day after") << QDate(2024, 3, 6) << QStringList{"明天"};
    QTest::newRow("a day without interviews") << QDate(2024, 3, 7) << QStringList{};
}

void TestDaySheet::listsTheDay()
{
    QFETCH(QDate, day);
    DaySheet sheet(m_data->db());
    sheet.read(day);
    // Asked first because an empty list is a valid result: on 7 March it must mean a day without
    // interviews, not a read that failed.
    QVERIFY(sheet.readOk());
    QCOMPARE(sheet.day(), day);
    QStringList applicants;
    for (const DayInterview& interview : sheet.interviews())
        applicants << interview.yps;
    QTEST(applicants, "applicants");
}

void TestDaySheet::keepsTheStoredTexts()
{
    // No record of init() falls on 7 March, so this is the only one listed. Its zt, msr and yndg
    // are NULL.
    const qint64 id =
        m_data->add("2024-03-07 10:15", QVariant(), "小张", "周九", "0571", QVariant(), QVariant(), "", "否");
    DaySheet sheet(m_data->db());
    sheet.read(QDate(2024, 3, 7));
    QCOMPARE(sheet.interviews().size(), 1);
    const DayInterview& interview = sheet.interviews().constFirst();
    QCOMPARE(interview.id, id);
    QCOMPARE(interview.addtime, QStringLiteral("2024-03-07 10:15"));
    QCOMPARE(interview.tel, QStringLiteral("0571"));  // a leading zero stays
    QCOMPARE(interview.yys, QStringLiteral("小张"));
    QCOMPARE(interview.zt, QString());  // NULL
    QCOMPARE(interview.msr, QString());
    QVERIFY(!interview.arrived());  // NULL counts as no
    // Month and day carry no leading zero in the title, unlike in the stored date; 7 March 2024 is
    // a Thursday, 周四.
    QCOMPARE(DaySheet::title(sheet.day()), QStringLiteral("2024年3月7日 周四 面试名单"));
    QCOMPARE(DaySheet::countText(int(sheet.interviews().size())), QStringLiteral("共1人"));
}

void TestDaySheet::minuteOfDay_data()
{
    QTest::addColumn<QString>("addtime");
    QTest::addColumn<int>("minute");
    QTest::newRow("date alone") << "2024-03-05" << 0;
    QTest::newRow("hours and minutes") << "2024-03-05 15:30" << 15 * 60 + 30;
    // Seconds are dropped, not rounded: 15:30:59 stays at minute 930.
    QTest::newRow("with seconds") << "2024-03-05 15:30:59" << 15 * 60 + 30;
    QTest::newRow("one-digit hour") << "2024-03-05 9:05" << 9 * 60 + 5;
    QTest::newRow("T between") << "2024-03-05T08:00" << 8 * 60;
    QTest::newRow("Chinese signs") << "2024年3月5日 14时05分" << 14 * 60 + 5;
    QTest::newRow("no date at all") << "下午三点" << -1;
    // A time that cannot be read gives -1 and not 0, which keeps it apart from a date alone and
    // sorts it ahead of midnight.
    QTest::newRow("a time that is none") << "2024-03-05 25:00" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestDaySheet::minuteOfDay()
{
    QFETCH(QString, addtime);
    QTEST(DayInterviews::minuteOfDay(addtime), "minute");
}

void TestDaySheet::marksArrived_data()
{
    // What a second connection does to the record between the sheet's read and the marking; empty
    // for nothing.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored");  // yndg afterwards; "-" for no record
    QTest::addColumn<bool>("listed");

    QTest::newRow("saved") << "" << int(RecordSave::Outcome::Saved) << "保存成功！"
                           << "是" << true;
    QTest::newRow("deleted by a colleague") << "delete" << int(RecordSave::Outcome::Gone) << "该记录已不存在！"
                                            << "-" << false;
    QTest::newRow("write refused by the database")
        << "refuse" << int(RecordSave::Outcome::Failed) << "保存失败，请检查输入的内容再重试！"
        << "否" << true;
}

void TestDaySheet::marksArrived()
{
    QFETCH(QString, meanwhile);
    QFETCH(int, outcome);
    QFETCH(QString, stored);
    QFETCH(bool, listed);

    DaySheet sheet(m_data->db());
    sheet.read(QDate(2024, 3, 5));
    // A copy, not a reference: marking a record that is gone takes its row out of the sheet, and
    // the id is still needed after that.
    const DayInterview target = sheet.interviews().at(3);
    QCOMPARE(target.yps, QStringLiteral("赵六"));

    // The colleague works through a store of its own, so the sheet still holds the rows it read
    // before the change.
    RecordStore colleague;
    QVERIFY(m_data->connect(colleague));
    if (meanwhile == QLatin1String("delete")) {
        QVERIFY(colleague.execute(QStringLiteral("delete from main_qvzt_com where id = ?"), {target.id}));
    } else if (meanwhile == QLatin1String("refuse")) {
        // Every update fails inside the statement, as a full disk or a check would make it.
        const bool server = m_data->engine() == TestDatabase::Engine::Server;
        // PostgreSQL triggers call a function, which has to be created first; SQLite takes the
        // statements inside the trigger itself.
        if (server) {
            QVERIFY(
                colleague.execute(QStringLiteral("create function refuse_update() returns trigger language plpgsql as "
                                                 "$$begin raise exception 'refused'; end$$")));
            QVERIFY(
                colleague.execute(QStringLiteral("create trigger refuse before update on main_qvzt_com "
                                                 "for each row execute function refuse_update()")));
        } else {
            QVERIFY(
                colleague.execute(QStringLiteral("create trigger refuse before update on main_qvzt_com "
                                                 "begin select raise(abort, 'refused'); end")));
        }
    }
    colleague.close();

    const RecordSave::Outcome result = sheet.markArrived(target.id);
    QCOMPARE(int(result), outcome);
    QTEST(RecordSave::message(result), "message");
    // Marking must not bring a deleted record back, so there has to be no row with this id at all.
    if (stored == QLatin1String("-"))
        QCOMPARE(m_data->count(QStringLiteral("id = ?"), {target.id}), 0);
    else
        QCOMPARE(m_data->value(target.id, QStringLiteral("yndg")), stored);
    // rowOf() is negative for an id the sheet does not list. A refused write keeps the row with
    // its old 否, while a deleted record leaves the sheet.
    QCOMPARE(sheet.rowOf(target.id) >= 0, listed);
    if (listed)
        QCOMPARE(sheet.interviews().at(sheet.rowOf(target.id)).yndg, stored);
    // init() puts seven records on 5 March; only the deleted one is missing afterwards.
    QCOMPARE(sheet.interviews().size(), listed ? 7 : 6);
}

void TestDaySheet::markedRecordKeepsItsOtherColumns()
{
    // Texts the editor would rewrite (a time after the date, a remark with
    // characters its sanitiser replaces) stay as stored; a colleague's change
    // since the sheet was read is kept too.
    const qint64 id =
        m_data->add("2024-03-08 14:30", "主体乙", "小王", "吴十", "139", "老李", "否", "说'等等'，a=b", "是");
    DaySheet sheet(m_data->db());
    sheet.read(QDate(2024, 3, 8));
    // The sheet still holds 老李 from its read. Were the save to write that copy back, the check of
    // msr below would find it in place of 老赵.
    QVERIFY(m_data->db().execute(QStringLiteral("update main_qvzt_com set msr = ? where id = ?"),
                                 {QStringLiteral("老赵"), id}));
    // Stays null on the server engine, where the count is not checked. The spy is made after the
    // direct update above, so the one signal it expects is that of the marking.
    std::unique_ptr<QSignalSpy> written;
    if (m_data->engine() == TestDatabase::Engine::Embedded)
        written = std::make_unique<QSignalSpy>(&m_data->db().changes(), &RecordChanges::written);
    m_data->db().changes().start();

    QCOMPARE(sheet.markArrived(id), RecordSave::Outcome::Saved);
    QCOMPARE(m_data->value(id, QStringLiteral("yndg")), QStringLiteral("是"));
    QCOMPARE(m_data->value(id, QStringLiteral("addtime")), QStringLiteral("2024-03-08 14:30"));
    QCOMPARE(m_data->value(id, QStringLiteral("bs")), QStringLiteral("说'等等'，a=b"));
    QCOMPARE(m_data->value(id, QStringLiteral("msr")), QStringLiteral("老赵"));
    QCOMPARE(m_data->value(id, QStringLiteral("yngs")), QStringLiteral("是"));
    QCOMPARE(m_data->value(id, QStringLiteral("yps")), QStringLiteral("吴十"));
    // The store tells its listeners (the telephone index, the list) of the write.
    if (written)
        QCOMPARE(written->count(), 1);
}

void TestDaySheet::markingWithTheServerGoneSaysSo()
{
    if (m_data->engine() != TestDatabase::Engine::Server)
        QSKIP("the embedded file has no server to lose");
    DaySheet sheet(m_data->db());
    sheet.read(QDate(2024, 3, 5));
    // The id is taken while the server is up; marking then has to fail on the connection, not on a
    // missing row.
    const qint64 id = sheet.interviews().constFirst().id;
    QVERIFY(TestDatabase::server().stop());
    const RecordSave::Outcome outcome = sheet.markArrived(id);
    // Started again before the outcome is compared, since a failed comparison leaves the test at
    // once and the tests after it would find no server.
    QVERIFY2(TestDatabase::server().start(), qPrintable(TestDatabase::server().errorText()));
    // What the editor says when it cannot reach the server.
    QCOMPARE(outcome, RecordSave::Outcome::Unreachable);
    QCOMPARE(RecordSave::message(outcome), QStringLiteral("保存失败，无法连接团队数据库服务器，请稍后再试！"));
    // The sheet must not show an arrival that was never stored.
    QCOMPARE(sheet.interviews().constFirst().yndg, QStringLiteral("否"));
}

void TestDaySheet::dayReadUsesTheDateIndex()
{
    const bool server = m_data->engine() == TestDatabase::Engine::Server;
    if (!server)
        QVERIFY(DatabaseTuning::apply(m_data->db()));
    else
        // The planner takes a scan over so small a table; it is asked not to.
        QVERIFY(m_data->db().execute(QStringLiteral("set enable_seqscan = off")));
    // The condition and its parameters come from RecordStatements, with the same day as both ends
    // of the range, so the plan is that of a one-day read. SQLite needs "explain query plan" for a
    // readable plan; plain "explain" there lists its bytecode.
    StoreRows plan = m_data->db().query((server ? QStringLiteral("explain ") : QStringLiteral("explain query plan ")) +
                                            QStringLiteral("select id from main_qvzt_com where ") +
                                            RecordStatements::indexedDateRangeCondition(m_data->db().dialect()) +
                                            QStringLiteral(" order by addtime, id"),
                                        RecordStatements::dateRangeParams(QDate(2024, 3, 5), QDate(2024, 3, 5)));
    QVERIFY(plan.start());
    QString text;
    // A plan comes as several rows, in a column named differently by each engine. They are joined
    // because the index may be named in any of them, and the text doubles as the failure message.
    for (plan.moveNext(); !plan.atEnd(); plan.moveNext())
        text += plan.textAt(plan.columnIndex(server ? u"QUERY PLAN" : u"detail")) + QLatin1Char('\n');
    QVERIFY2(text.contains(QLatin1String(DatabaseTuning::dateIndexName)), qPrintable(text));
}

QTEST_MAIN(TestDaySheet)
#include "tst_DaySheet.moc"
