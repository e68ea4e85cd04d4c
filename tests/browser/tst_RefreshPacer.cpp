#include <QTest>

#include "browser/RefreshPacer.h"

// The pacing of refreshes for colleagues' writes, driven by a script of events at
// given times (milliseconds), with a gap of 1000 and a settling time of 100:
//   n<t>        a notice arrives at t
//   s<t>        a refresh is due at t and starts
//   x<t>        no refresh may start at t
//   w<t>=<ms>   at t the next refresh is due in ms (-1: none wanted, or one runs)
//   e           the running refresh ends
class TestRefreshPacer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void script_data();
    void script();
};

void TestRefreshPacer::script_data()
{
    QTest::addColumn<QString>("steps");

    QTest::newRow("no notice, no refresh") << "w0=-1 x0 x100000";
    QTest::newRow("first notice waits for its burst") << "n0 w0=100 x99 s100 w100=-1";
    QTest::newRow("a burst gives one refresh") << "n0 n10 n20 n50 n99 s100 e w200=-1 x5000";
    QTest::newRow("a late notice still settles first") << "n1000 w1000=100 x1050 s1100";
    QTest::newRow("notices while one runs give one more, a gap after its start")
        << "n0 s100 n150 n300 w300=-1 x300 e w400=700 x1099 s1100 e w1200=-1 x9000";
    QTest::newRow("a notice right after a refresh waits for the gap") << "n0 s100 e n150 w150=950 x1099 s1100";
    QTest::newRow("a notice long after a refresh waits only to settle") << "n0 s100 e n5000 w5000=100 s5100";
    QTest::newRow("a late ask still starts") << "n0 s7000 e n7001 x7100 s8000";
    QTest::newRow("nothing starts while one runs, however long") << "n0 s100 n200 x5000 x100000 e s100000";
}

void TestRefreshPacer::script()
{
    QFETCH(QString, steps);
    RefreshPacer pacer(1000, 100);
    for (const QString& step : steps.split(u' ')) {
        const QChar kind = step.at(0);
        const QStringList parts = step.mid(1).split(u'=');
        const qint64 at = parts.at(0).toLongLong();
        if (kind == u'n') {
            pacer.noticeArrived(at);
        } else if (kind == u's') {
            QVERIFY2(pacer.takeDue(at), qPrintable(step));
            QVERIFY(pacer.isRunning());
        } else if (kind == u'x') {
            QVERIFY2(!pacer.takeDue(at), qPrintable(step));
        } else if (kind == u'w') {
            QCOMPARE(pacer.dueIn(at), parts.at(1).toLongLong());
        } else if (kind == u'e') {
            pacer.refreshEnded();
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
}

QTEST_GUILESS_MAIN(TestRefreshPacer)
#include "tst_RefreshPacer.moc"
