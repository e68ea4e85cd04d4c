#include "outreach/CalendarExport.h"
#include "outreach/CalendarFile.h"
#include "outreach/CalendarSequences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <libical/ical.h>

#include "TestDatabase.h"

// The calendar file as two independent readers take it: libical's parser
// (what Evolution and many servers use) and python3-icalendar.
class tst_CalendarFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void libicalFindsNoError_data();
    void libicalFindsNoError();
    void eventsAsACalendarReadsThem();
    void reExportAfterADateChangeUpdatesTheSameEntry();
    void readsTheChosenDaysAndInterviewer();

private:
    static QList<CalendarInterview> sample();
    static QJsonArray readWithPython(const QByteArray& file);
};

QList<CalendarInterview> tst_CalendarFile::sample()
{
    CalendarInterview timed{7, u"2024-03-01 14:30:00"_qs, u"华东公司"_qs, u"刘芳"_qs, u"张三"_qs, u"13800138000"_qs,
                            u"王经理"_qs, 0};
    CalendarInterview allDay{8, u"2024-03-02"_qs, u"乐天集团"_qs, u"陈静"_qs, u"单田芳"_qs, u"13900139000"_qs,
                             u"解主管"_qs, 0};
    // Texts that need escaping and folding: a comma, a semicolon, a backslash, a
    // line break, and a description far past 75 octets of Chinese.
    CalendarInterview awkward{9, u"2024/3/3 9:05"_qs, u"北京,上海;广州\\分公司"_qs, u"陈静"_qs,
                              u"欧阳\n明"_qs, u"+86 137-0013-7000"_qs,
                              QString(40, QChar(u'面')) + u"试官"_qs, 2};
    return {timed, allDay, awkward};
}

void tst_CalendarFile::libicalFindsNoError_data()
{
    QTest::addColumn<QList<CalendarInterview>>("interviews");
    QTest::newRow("a timed, an all-day and an awkward event") << sample();
    QTest::newRow("no interview at all") << QList<CalendarInterview>{};
}

void tst_CalendarFile::libicalFindsNoError()
{
    QFETCH(QList<CalendarInterview>, interviews);
    const QByteArray file = CalendarFile::write(interviews, QDateTime(QDate(2024, 2, 1), QTime(8, 0), Qt::UTC));
    for (const QByteArray& line : file.split('\n'))
        QVERIFY2(line.size() <= 76, line.constData());  // 75 octets and the CR
    icalcomponent* calendar = icalparser_parse_string(file.constData());
    QVERIFY(calendar);
    auto freeCalendar = qScopeGuard([calendar] { icalcomponent_free(calendar); });
    QCOMPARE(icalcomponent_isa(calendar), ICAL_VCALENDAR_COMPONENT);
    // The parser marks what it could not take with X-LIC-ERROR properties.
    QCOMPARE(icalcomponent_count_errors(calendar), 0);
    QVERIFY(icalrestriction_check(calendar));
    QCOMPARE(icalcomponent_count_errors(calendar), 0);
    QCOMPARE(icalcomponent_count_components(calendar, ICAL_VEVENT_COMPONENT), int(interviews.size()));
    for (icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); event;
         event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        QVERIFY(icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT));
    }
}

QJsonArray tst_CalendarFile::readWithPython(const QByteArray& file)
{
    const char* script = R"(
import json, sys, icalendar
cal = icalendar.Calendar.from_ical(sys.stdin.buffer.read())
out = []
for e in cal.walk('VEVENT'):
    start = e.decoded('DTSTART')
    alarm = [a for a in e.walk('VALARM')][0]
    trig = alarm.decoded('TRIGGER')
    out.append({
        'uid': str(e['UID']), 'summary': str(e['SUMMARY']), 'description': str(e['DESCRIPTION']),
        'start': start.isoformat(), 'end': e.decoded('DTEND').isoformat(),
        'tz': str(start.tzinfo) if hasattr(start, 'tzinfo') and start.tzinfo else '',
        'sequence': int(e['SEQUENCE']), 'trigger': int(trig.total_seconds() // 60)})
print(json.dumps(out))
)";
    QProcess python;
    python.start(QStringLiteral(DEBIAN_PYTHON3), {QStringLiteral("-c"), QString::fromUtf8(script)});
    if (!python.waitForStarted())
        return {};
    python.write(file);
    python.closeWriteChannel();
    python.waitForFinished(30000);
    if (python.exitCode() != 0)
        qWarning("%s", python.readAllStandardError().constData());
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

void tst_CalendarFile::eventsAsACalendarReadsThem()
{
    const QJsonArray events = readWithPython(CalendarFile::write(sample(), QDateTime::currentDateTimeUtc()));
    QCOMPARE(events.size(), 3);
    const QJsonObject timed = events[0].toObject();
    QCOMPARE(timed["uid"].toString(), CalendarFile::uidOf(7));
    QCOMPARE(timed["summary"].toString(), u"面试：张三（华东公司）"_qs);
    QCOMPARE(timed["start"].toString(), u"2024-03-01T14:30:00+08:00"_qs);
    QCOMPARE(timed["end"].toString(), u"2024-03-01T15:00:00+08:00"_qs);
    QCOMPARE(timed["trigger"].toInt(), -30);
    QVERIFY(timed["description"].toString().contains(u"邀约者：刘芳"_qs));
    QVERIFY(timed["description"].toString().contains(u"面试人：王经理"_qs));
    QVERIFY(timed["description"].toString().contains(u"联系电话：13800138000"_qs));

    const QJsonObject allDay = events[1].toObject();
    QCOMPARE(allDay["start"].toString(), u"2024-03-02"_qs);
    QCOMPARE(allDay["end"].toString(), u"2024-03-03"_qs);
    QCOMPARE(allDay["trigger"].toInt(), 9 * 60);  // 9:00 of that morning

    // Escaped and folded texts come back as they were.
    const QJsonObject awkward = events[2].toObject();
    QCOMPARE(awkward["summary"].toString(), u"面试：欧阳\n明（北京,上海;广州\\分公司）"_qs);
    QVERIFY(awkward["description"].toString().contains(u"面试人："_qs + QString(40, QChar(u'面')) + u"试官"_qs));
    QCOMPARE(awkward["start"].toString(), u"2024-03-03T09:05:00+08:00"_qs);
    QCOMPARE(awkward["sequence"].toInt(), 2);
}

void tst_CalendarFile::reExportAfterADateChangeUpdatesTheSameEntry()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"calendar-sequences"_qs);
    {
        CalendarSequences sequences(path);
        QVERIFY(sequences.load());
        QCOMPARE(sequences.sequenceFor(7, u"2024-03-01"_qs), 0);
        QCOMPARE(sequences.sequenceFor(8, u"2024-03-02"_qs), 0);
        QVERIFY(sequences.save());
        QCOMPARE(QFile::permissions(path) & 0x0077, QFileDevice::Permissions());  // the desk's own
    }
    CalendarSequences again(path);
    QVERIFY(again.load());
    QCOMPARE(again.sequenceFor(8, u"2024-03-02"_qs), 0);  // unchanged: the same version
    const int moved = again.sequenceFor(7, u"2024-03-05"_qs);
    QCOMPARE(moved, 1);
    QCOMPARE(again.sequenceFor(7, u"2024-03-01"_qs), 2);  // moved back: newer still

    CalendarInterview interview = sample().first();
    interview.addtime = u"2024-03-05 10:00"_qs;
    interview.sequence = moved;
    const QJsonArray events = readWithPython(CalendarFile::write({interview}, QDateTime::currentDateTimeUtc()));
    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].toObject()["uid"].toString(), CalendarFile::uidOf(7));
    QCOMPARE(events[0].toObject()["sequence"].toInt(), 1);
    QCOMPARE(events[0].toObject()["start"].toString(), u"2024-03-05T10:00:00+08:00"_qs);
}

void tst_CalendarFile::readsTheChosenDaysAndInterviewer()
{
    TestDatabase data;
    QVERIFY(data.isValid());
    data.add(u"2024-03-01 15:00"_qs, u"华东"_qs, u"刘芳"_qs, u"张三"_qs, u"1"_qs, u"王经理"_qs, u"否"_qs, QString(), u"否"_qs);
    data.add(u"2024-03-01 09:00"_qs, u"华东"_qs, u"刘芳"_qs, u"李四"_qs, u"2"_qs, u"解主管"_qs, u"否"_qs, QString(), u"否"_qs);
    data.add(u"2024-03-03"_qs, u"华东"_qs, u"刘芳"_qs, u"王五"_qs, u"3"_qs, u"王经理"_qs, u"否"_qs, QString(), u"否"_qs);
    data.add(u"2024-03-04"_qs, u"华东"_qs, u"刘芳"_qs, u"赵六"_qs, u"4"_qs, u"王经理"_qs, u"否"_qs, QString(), u"否"_qs);

    auto names = [](const CalendarExport::Read& read) {
        QStringList list;
        for (const CalendarInterview& i : read.interviews)
            list.append(i.applicant);
        return list;
    };
    const CalendarExport::Read day = CalendarExport::read(data.db(), {QDate(2024, 3, 1), QDate(2024, 3, 1), {}});
    QVERIFY(day.ok);
    QCOMPARE(names(day), (QStringList{u"李四"_qs, u"张三"_qs}));  // by time
    const CalendarExport::Read range =
        CalendarExport::read(data.db(), {QDate(2024, 3, 1), QDate(2024, 3, 3), u"王经理"_qs});
    QCOMPARE(names(range), (QStringList{u"张三"_qs, u"王五"_qs}));
    QVERIFY(!CalendarExport::read(data.db(), {QDate(2024, 3, 3), QDate(2024, 3, 1), {}}).ok);
}

QTEST_GUILESS_MAIN(tst_CalendarFile)
#include "tst_CalendarFile.moc"
