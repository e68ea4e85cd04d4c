#include "editing/BookingHint.h"
#include "editing/BookingIndex.h"

#include <QTest>

#include <memory>

#include "TestDatabase.h"

// Bookings that clash with the one being edited, on both engines: the
// interviewer's day and the same applicant within a week; and the hint's words.
class tst_BookingIndex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();
    void clashes_data();
    void clashes();
    void followsWrites();
    void hintText_data();
    void hintText();

private:
    std::unique_ptr<TestDatabase> m_data;
    qint64 m_lateId = 0;
};

Q_DECLARE_METATYPE(BookingIndex::Clashes)

void tst_BookingIndex::initTestCase_data()
{
    TestDatabase::addEngineRows();
}

void tst_BookingIndex::init()
{
    QFETCH_GLOBAL(TestDatabase::Engine, engine);
    m_data = std::make_unique<TestDatabase>(engine);
    QVERIFY2(m_data->isValid(), qPrintable(m_data->errorText()));
    auto add = [this](const char* date, const char* applicant, const char* tel, const char* interviewer) {
        return m_data->add(QString::fromUtf8(date), u"华东"_qs, u"刘芳"_qs, QString::fromUtf8(applicant),
                           QString::fromUtf8(tel), QString::fromUtf8(interviewer), u"否"_qs, QString(), u"否"_qs);
    };
    m_lateId = add("2024-03-05 16:00", "张三", "13800138000", "王经理");
    add("2024-03-05 09:30", "李四", "13900139000", "王经理");
    add("2024-03-05", "王五", "13700137000", "王经理");
    add("2024-03-05 10:00", "赵六", "13600136000", "解主管");
    add("2024-03-06 10:00", "孙七", "13500135000", "王经理");
    add("2024-03-12", "张三", "138 0013 8000", "解主管");  // a week after the first, the number as typed
    add("2024-03-13", "张三", "13800138000", "解主管");   // eight days after
}

void tst_BookingIndex::cleanup()
{
    m_data.reset();
}

void tst_BookingIndex::clashes_data()
{
    QTest::addColumn<QString>("interviewer");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("applicant");
    QTest::addColumn<QString>("tel");
    QTest::addColumn<bool>("excludeLate");
    QTest::addColumn<QStringList>("sameDay");  // by time, at most three
    QTest::addColumn<int>("sameDayTotal");
    QTest::addColumn<QStringList>("sameApplicantDates");
    QTest::newRow("the interviewer's day, by time") << u"王经理"_qs << QDate(2024, 3, 5) << QString() << QString()
                                                     << false << QStringList{u"王五"_qs, u"李四"_qs, u"张三"_qs} << 3
                                                     << QStringList{};
    QTest::newRow("the record being changed does not clash with itself")
        << u"王经理"_qs << QDate(2024, 3, 5) << QString() << QString() << true
        << QStringList{u"王五"_qs, u"李四"_qs} << 2 << QStringList{};
    QTest::newRow("another interviewer's day") << u"解主管"_qs << QDate(2024, 3, 5) << QString() << QString()
                                                << false << QStringList{u"赵六"_qs} << 1 << QStringList{};
    QTest::newRow("an interviewer nobody booked") << u"周总"_qs << QDate(2024, 3, 5) << QString() << QString()
                                                   << false << QStringList{} << 0 << QStringList{};
    QTest::newRow("the same applicant within a week, not eight days")
        << u"周总"_qs << QDate(2024, 3, 5) << u" 张三 "_qs << u"+86 138-0013-8000"_qs << false << QStringList{} << 0
        << QStringList{u"2024-03-05 16:00"_qs, u"2024-03-12"_qs};
    QTest::newRow("the same name with another number")
        << u"周总"_qs << QDate(2024, 3, 5) << u"张三"_qs << u"13000000000"_qs << false << QStringList{} << 0
        << QStringList{};
    QTest::newRow("a week later reaches the second only")
        << u"周总"_qs << QDate(2024, 3, 19) << u"张三"_qs << u"13800138000"_qs << false << QStringList{} << 0
        << QStringList{u"2024-03-13"_qs, u"2024-03-12"_qs};
}

void tst_BookingIndex::clashes()
{
    QFETCH(QString, interviewer);
    QFETCH(QDate, day);
    QFETCH(QString, applicant);
    QFETCH(QString, tel);
    QFETCH(bool, excludeLate);
    QFETCH(QStringList, sameDay);
    QFETCH(int, sameDayTotal);
    QFETCH(QStringList, sameApplicantDates);
    BookingIndex index(m_data->db());
    index.start();
    index.waitForWorker();
    const BookingIndex::Clashes found =
        index.lookup(interviewer, day, applicant, tel, excludeLate ? m_lateId : 0, 3);
    QStringList names, dates;
    for (const BookingIndex::Booking& booking : found.sameInterviewer)
        names.append(booking.applicant);
    for (const BookingIndex::Booking& booking : found.sameApplicant)
        dates.append(booking.date);
    QCOMPARE(names, sameDay);
    QCOMPARE(found.sameInterviewerTotal, sameDayTotal);
    QCOMPARE(dates, sameApplicantDates);
}

void tst_BookingIndex::followsWrites()
{
    BookingIndex index(m_data->db());
    index.start();
    index.waitForWorker();
    const QDate day(2024, 3, 6);
    QCOMPARE(index.lookup(u"王经理"_qs, day, {}, {}).sameInterviewerTotal, 1);
    const qint64 added = m_data->add(u"2024-03-06 14:00"_qs, u"华东"_qs, u"刘芳"_qs, u"周八"_qs, u"1"_qs, u"王经理"_qs,
                                     u"否"_qs, QString(), u"否"_qs);
    QTRY_COMPARE(index.lookup(u"王经理"_qs, day, {}, {}).sameInterviewerTotal, 2);
    // Moved to another interviewer: gone from this one's day.
    QVERIFY(m_data->db().execute(u"update main_qvzt_com set msr = ? where id = ?"_qs, {u"解主管"_qs, added}));
    QTRY_COMPARE(index.lookup(u"王经理"_qs, day, {}, {}).sameInterviewerTotal, 1);
    QTRY_COMPARE(index.lookup(u"解主管"_qs, day, {}, {}).sameInterviewerTotal, 1);
    QVERIFY(m_data->db().execute(u"delete from main_qvzt_com where id = ?"_qs, {added}));
    QTRY_COMPARE(index.lookup(u"解主管"_qs, day, {}, {}).sameInterviewerTotal, 0);
}

void tst_BookingIndex::hintText_data()
{
    QTest::addColumn<BookingIndex::Clashes>("clashes");
    QTest::addColumn<QString>("expected");
    BookingIndex::Clashes none;
    QTest::newRow("nothing clashes") << none << QString();
    BookingIndex::Clashes day;
    day.sameInterviewer = {{1, u"张三"_qs, u"2024-03-05 09:05"_qs, u"王经理"_qs}, {2, u"李四"_qs, u"2024-03-05"_qs, u"王经理"_qs}};
    day.sameInterviewerTotal = 2;
    QTest::newRow("the day's interviews, times where stored") << day << u"王经理当天已有2个面试：张三 9:05、李四"_qs;
    BookingIndex::Clashes more = day;
    more.sameInterviewerTotal = 5;
    QTest::newRow("more than named") << more << u"王经理当天已有5个面试：张三 9:05、李四等"_qs;
    BookingIndex::Clashes both = day;
    both.sameApplicant = {{3, u"王五"_qs, u"2024-03-05"_qs, u"解主管"_qs}, {4, u"王五"_qs, u"2024-03-09"_qs, u"解主管"_qs}};
    QTest::newRow("and the same applicant") << both
                                           << u"王经理当天已有2个面试：张三 9:05、李四；该应聘者7天内已有预约：同一天、3月9日"_qs;
}

void tst_BookingIndex::hintText()
{
    QFETCH(BookingIndex::Clashes, clashes);
    QTEST(BookingHint::text(u"王经理"_qs, QDate(2024, 3, 5), clashes), "expected");
}

QTEST_GUILESS_MAIN(tst_BookingIndex)
#include "tst_BookingIndex.moc"
