#include <QSignalSpy>
#include <QTest>

#include "TestDatabase.h"
#include "app/TodayInterviews.h"
#include "app/TodayNotifier.h"
#include "common/Clock.h"

using Interview = TodayInterviews::Interview;

// The tray notification of the day's interviews: its text, the day read through
// the pinned clock, and a new notification when the date changes.
class TestTodayInterviews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void notification_data();
    void notification();
    void readsTheDay_data();
    void readsTheDay();
    void toldAtStartAndWhenTheDateChanges();

private:
    TestDatabase* m_data = nullptr;
};

void TestTodayInterviews::init()
{
    m_data = new TestDatabase;
    QVERIFY(m_data->isValid());
    const QVariant null;
    m_data->add("2024-03-05", "甲", "小王", "张三", "1", "老李", "否", "", "否");
    m_data->add("2024-03-05 15:00", "甲", null, "李四", "2", "老李", "否", "", "否");
    m_data->add("2024-03-04", "甲", "小王", "昨天", "3", "老李", "否", "", "否");
    m_data->add("2024-03-06", "甲", "小王", "明天", "4", "老李", "否", "", "否");
    for (int i = 1; i <= 6; ++i)
        m_data->add("2024-03-08", "乙", QStringLiteral("邀%1").arg(i), QStringLiteral("人%1").arg(i), "5", "", "否", "",
                    "否");
}

void TestTodayInterviews::cleanup()
{
    delete m_data;
    m_data = nullptr;
    Clock::unpin();
}

void TestTodayInterviews::notification_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<Interview>>("listed");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");

    QTest::newRow("no interviews: nothing") << 0 << QList<Interview>{} << QString() << QString();
    QTest::newRow("one") << 1 << QList<Interview>{{"张三", "小王"}} << "今天有1个面试"
                         << "张三（邀约者：小王）";
    QTest::newRow("inviter not given") << 2 << QList<Interview>{{"张三", "小王"}, {"李四", ""}} << "今天有2个面试"
                                       << "张三（邀约者：小王）\n李四（邀约者：（未填））";
    QTest::newRow("more than five")
        << 7 << QList<Interview>{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}} << "今天有7个面试"
        << "a（邀约者：1）\nb（邀约者：2）\nc（邀约者：3）\nd（邀约者：4）\ne（邀约者：5）\n……共7人";
}

void TestTodayInterviews::notification()
{
    QFETCH(int, count);
    QFETCH(QList<Interview>, listed);
    const TodayInterviews::Notification note = TodayInterviews::notification({count, listed});
    QTEST(note.title, "title");
    QTEST(note.message, "message");
}

void TestTodayInterviews::readsTheDay_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::newRow("two, one with a time of day") << QDate(2024, 3, 5) << "今天有2个面试"
                                                 << "张三（邀约者：小王）\n李四（邀约者：（未填））";
    QTest::newRow("a day without interviews") << QDate(2024, 3, 7) << QString() << QString();
    QTest::newRow("six: five listed in booking order") << QDate(2024, 3, 8) << "今天有6个面试"
                                                       << "人1（邀约者：邀1）\n人2（邀约者：邀2）\n人3（邀约者：邀3）\n"
                                                          "人4（邀约者：邀4）\n人5（邀约者：邀5）\n……共6人";
}

void TestTodayInterviews::readsTheDay()
{
    QFETCH(QDate, today);
    Clock::pin(QDateTime(today, QTime(8, 0)));
    const TodayInterviews::Notification note =
        TodayInterviews::notification(TodayInterviews::read(m_data->db(), Clock::today()));
    QTEST(note.title, "title");
    QTEST(note.message, "message");
}

void TestTodayInterviews::toldAtStartAndWhenTheDateChanges()
{
    Clock::pin(QDateTime(QDate(2024, 3, 5), QTime(23, 59)));
    TodayNotifier notifier(m_data->db(), nullptr);
    QSignalSpy told(&notifier, &TodayNotifier::told);
    notifier.check();
    QTRY_COMPARE(told.count(), 1);
    QCOMPARE(told[0][0].toString(), QStringLiteral("今天有2个面试"));

    // The same day again tells nothing new.
    notifier.check();
    QTest::qWait(50);
    QCOMPARE(told.count(), 1);

    Clock::pin(QDateTime(QDate(2024, 3, 6), QTime(0, 1)));
    notifier.check();
    QTRY_COMPARE(told.count(), 2);
    QCOMPARE(told[1][0].toString(), QStringLiteral("今天有1个面试"));
    QCOMPARE(notifier.toldDay(), QDate(2024, 3, 6));

    Clock::pin(QDateTime(QDate(2024, 3, 7), QTime(0, 1)));
    notifier.check();
    QTRY_COMPARE(told.count(), 3);
    QVERIFY(told[2][0].toString().isEmpty());
}

QTEST_MAIN(TestTodayInterviews)
#include "tst_TodayInterviews.moc"
