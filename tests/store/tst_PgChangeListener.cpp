/*
 * Drives a PgChangeListener against a private PostgreSQL server and reads its signals through
 * QSignalSpy. One server and one schema serve the whole run, while each case opens its connections
 * anew on an emptied table. Writes go through m_colleague, m_marker or a connection of the case
 * itself, and are told apart by the process id that each signal carries. To show that something
 * was not sent, a case lets m_marker write last and waits until that write is heard. Two cases
 * stop the server and start it again themselves.
 */
#include <QSignalSpy>
#include <QTest>

#include "PgTestServer.h"
#include "store/PgChangeListener.h"
#include "store/PgEngine.h"
#include "store/TeamSchema.h"

// The listener against a private server: colleagues' writes are heard within a
// second, told from our own by the writer's process, bursts give few signals, and
// a server that goes away and comes back is listened to again.
class TestPgChangeListener : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void colleagueWriteHeardWithinASecond_data();
    void colleagueWriteHeardWithinASecond();
    void noticesNameTheTouchedIds_data();
    void noticesNameTheTouchedIds();
    void statementThatTouchesNothingSendsNoNotice();
    void burstGivesFarFewerSignalsThanRows();
    void ownWritesToldApartByPid();
    void serverRestartIsListenedToAgain();
    void serverDownAtStartKeepsTrying();
    void unreachableServerNeverPrintsThePassword();

private:
    QString connection() const { return m_server->connectionString(); }
    bool insert(PgEngine& db, const QString& applicant);
    void waitListening(PgChangeListener& listener);
    // Waits until marker's write has been heard: every notice sent before it has then been read.
    void waitForMarker(QSignalSpy& changes);
    static QList<int> senders(const QSignalSpy& changes);

    // Members are destroyed in reverse order, so the server declared first outlives the
    // connections to it.
    std::unique_ptr<PgTestServer> m_server;
    std::unique_ptr<PgEngine> m_colleague;
    std::unique_ptr<PgEngine> m_marker;
};

void TestPgChangeListener::initTestCase()
{
    m_server = std::make_unique<PgTestServer>();
    QVERIFY2(m_server->isValid(), qPrintable(m_server->errorText()));
    PgEngine db;
    QVERIFY2(db.open(connection()), qPrintable(db.lastError()));
    // The statements run in the order they are listed, and the first failure ends the set-up with
    // the server's message.
    for (const char* statement : TeamSchema::createStatements)
        QVERIFY2(db.execute(QString::fromUtf8(statement)), qPrintable(db.lastError()));
}

// Runs before every case and every data row. The server is started again if the case before left
// it down.
void TestPgChangeListener::init()
{
    QVERIFY(m_server->isValid() || m_server->start());
    m_colleague = std::make_unique<PgEngine>();
    QVERIFY2(m_colleague->open(connection()), qPrintable(m_colleague->lastError()));
    m_marker = std::make_unique<PgEngine>();
    QVERIFY2(m_marker->open(connection()), qPrintable(m_marker->lastError()));
    // The table is emptied before the case makes its listener, so this delete is not among the
    // changes it hears.
    QVERIFY(m_colleague->execute(QStringLiteral("delete from main_qvzt_com")));
}

void TestPgChangeListener::cleanup()
{
    m_colleague.reset();
    m_marker.reset();
}

// Returns the outcome instead of checking it, so that a caller can report lastError() at its own
// line.
bool TestPgChangeListener::insert(PgEngine& db, const QString& applicant)
{
    return db.execute(QStringLiteral("insert into main_qvzt_com (addtime, yps, tel) values (?, ?, ?)"),
                      {QStringLiteral("2024-03-05"), applicant, QStringLiteral("13800001111")});
}

// Cases write only after this wait: PostgreSQL delivers to a session only the notices committed
// after its LISTEN, so an earlier write would go unheard. The wait keeps events running, which a
// plain sleep would not.
void TestPgChangeListener::waitListening(PgChangeListener& listener)
{
    QTRY_VERIFY_WITH_TIMEOUT(listener.isListening(), 10000);
}

void TestPgChangeListener::waitForMarker(QSignalSpy& changes)
{
    // PostgreSQL delivers notices in the order of their commits, so a write by the colleague made
    // before this one cannot arrive after it.
    QVERIFY(insert(*m_marker, QStringLiteral("标记")));
    // The process id is read after the insert, because a write can go through a new connection and
    // so change it.
    const int pid = m_marker->backendPid();
    QTRY_VERIFY_WITH_TIMEOUT(senders(changes).contains(pid), 5000);
}

// The first argument of changed() is the writer's process id, with 0 for a change of unknown
// origin. The order of arrival is kept, and cases compare it.
QList<int> TestPgChangeListener::senders(const QSignalSpy& changes)
{
    QList<int> pids;
    for (const QList<QVariant>& signal : changes)
        pids.append(signal.at(0).toInt());
    return pids;
}

void TestPgChangeListener::colleagueWriteHeardWithinASecond_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("insert") << "insert into main_qvzt_com (yps) values ('张三')";
    QTest::newRow("update") << "update main_qvzt_com set bs = 'x'";
    QTest::newRow("delete") << "delete from main_qvzt_com where yps = '有'";
    QTest::newRow("truncate") << "truncate main_qvzt_com";
}

void TestPgChangeListener::colleagueWriteHeardWithinASecond()
{
    QFETCH(QString, statement);
    // Gives update and delete a row to touch. It is written before the listener exists and so is
    // not heard.
    QVERIFY(insert(*m_colleague, QStringLiteral("有")));
    PgChangeListener listener(connection());
    QSignalSpy changes(&listener, &PgChangeListener::changed);
    listener.start();
    waitListening(listener);
    QVERIFY(changes.isEmpty());  // nothing was missed: the first connection reports nothing

    QVERIFY2(m_colleague->execute(statement), qPrintable(m_colleague->lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(!changes.isEmpty(), 1000);
    // The list must hold the colleague's process id exactly once, so a single statement may not
    // give two signals.
    QCOMPARE(senders(changes), QList<int>{m_colleague->backendPid()});
}

void TestPgChangeListener::noticesNameTheTouchedIds_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("everything");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::newRow("insert of one") << "insert into main_qvzt_com (id, yps) values (2001, '新')" << false
                                   << QList<qint64>{2001};
    QTest::newRow("insert of three") << "insert into main_qvzt_com (id, yps) values (2001, 'a'), (2002, 'b'), (2003, 'c')"
                                     << false << QList<qint64>{2001, 2002, 2003};
    QTest::newRow("update of two") << "update main_qvzt_com set bs = 'x' where id in (1001, 1003)" << false
                                   << QList<qint64>{1001, 1003};
    // An update that changes the id has to name both: 1002 has gone and 2005 is new.
    QTest::newRow("update that moves an id") << "update main_qvzt_com set id = 2005 where id = 1002" << false
                                             << QList<qint64>{1002, 2005};
    QTest::newRow("delete of one") << "delete from main_qvzt_com where id = 1002" << false << QList<qint64>{1002};
    QTest::newRow("delete of all") << "delete from main_qvzt_com" << false << QList<qint64>{1001, 1002, 1003};
    // The largest count that is still named id by id; the next row has one more.
    QTest::newRow("insert of 500") << "insert into main_qvzt_com (id, yps) select i, 'x' from generate_series(3001, 3500) i"
                                   << false << [] {
                                          QList<qint64> ids;
                                          for (qint64 id = 3001; id <= 3500; ++id)
                                              ids.append(id);
                                          return ids;
                                      }();
    // With 501 ids the notice says everything changed and names none. The row after this stays
    // below that count but has 400 × 19 = 7600 digits before any separators, while PostgreSQL by
    // default wants a notice's text shorter than 8000 bytes.
    QTest::newRow("insert of 501") << "insert into main_qvzt_com (id, yps) select i, 'x' from generate_series(3001, 3501) i"
                                   << true << QList<qint64>{};
    // 400 ids of 19 digits do not fit in one notice.
    QTest::newRow("long ids") << "insert into main_qvzt_com (id, yps) select 1000000000000000000 + i, 'x' "
                                 "from generate_series(1, 400) i"
                              << true << QList<qint64>{};
    QTest::newRow("truncate") << "truncate main_qvzt_com" << true << QList<qint64>{};
}

void TestPgChangeListener::noticesNameTheTouchedIds()
{
    QFETCH(QString, statement);
    QFETCH(bool, everything);
    QFETCH(QList<qint64>, ids);
    // The fixed ids 1001 to 1003 let the rows name the records they expect. Inserted before the
    // listener starts, they stay out of what is heard.
    QVERIFY(m_colleague->execute(
        QStringLiteral("insert into main_qvzt_com (id, yps) values (1001, '甲'), (1002, '乙'), (1003, '丙')")));
    PgChangeListener listener(connection());
    QSignalSpy changes(&listener, &PgChangeListener::changed);
    QSignalSpy touched(&listener, &PgChangeListener::touched);
    listener.start();
    waitListening(listener);

    QVERIFY2(m_colleague->execute(statement), qPrintable(m_colleague->lastError()));
    waitForMarker(changes);
    ChangedRecords heard;
    // Gathering starts from nothing, so everything can only become true through a notice that is
    // added.
    heard.everything = false;
    for (const QList<QVariant>& signal : touched) {
        // The marker's own insert is heard as well and must not count. The colleague's notices are
        // merged, since they may come in more than one signal.
        if (signal.at(0).toInt() == m_colleague->backendPid())
            heard.add(signal.at(1).value<ChangedRecords>());
    }
    // The expected lists are ascending, and the order of ids within a notice is not part of what
    // is tested.
    std::sort(heard.ids.begin(), heard.ids.end());
    QCOMPARE(heard.everything, everything);
    QCOMPARE(heard.ids, ids);
}

void TestPgChangeListener::statementThatTouchesNothingSendsNoNotice()
{
    QVERIFY(insert(*m_colleague, QStringLiteral("有")));
    PgChangeListener listener(connection());
    QSignalSpy changes(&listener, &PgChangeListener::changed);
    listener.start();
    waitListening(listener);

    // Neither statement matches a row: the only applicant is another one, and its id is not
    // negative. Both must still succeed.
    QVERIFY(m_colleague->execute(QStringLiteral("update main_qvzt_com set bs = 'x' where id < 0")));
    QVERIFY(m_colleague->execute(QStringLiteral("delete from main_qvzt_com where yps = '无'")));
    waitForMarker(changes);
    QVERIFY(!senders(changes).contains(m_colleague->backendPid()));
}

void TestPgChangeListener::burstGivesFarFewerSignalsThanRows()
{
    PgChangeListener listener(connection());
    QSignalSpy changes(&listener, &PgChangeListener::changed);
    listener.start();
    waitListening(listener);

    // 500 statements, each its own transaction and so its own notice.
    for (int i = 0; i < 500; ++i)
        QVERIFY(insert(*m_colleague, QStringLiteral("应聘者%1").arg(i)));
    waitForMarker(changes);
    // At most 20 signals for 500 notices means at least 25 notices to a signal on average. The
    // lower bound makes sure the burst was heard at all, and the marker's signal is left out of
    // the count.
    const int burst = int(senders(changes).count(m_colleague->backendPid()));
    QVERIFY2(burst >= 1 && burst <= 20, qPrintable(QString::number(burst)));
}

// Both writes reach the same listener, and only the process id in the signal tells them apart. The
// whole list is compared each time, so the second write must add exactly one entry.
void TestPgChangeListener::ownWritesToldApartByPid()
{
    PgEngine own;
    QVERIFY(own.open(connection()));
    QVERIFY(own.backendPid() > 0);
    QVERIFY(own.backendPid() != m_colleague->backendPid());
    PgChangeListener listener(connection());
    QSignalSpy changes(&listener, &PgChangeListener::changed);
    listener.start();
    waitListening(listener);

    QVERIFY(insert(own, QStringLiteral("自己")));
    QTRY_COMPARE_WITH_TIMEOUT(senders(changes), QList<int>{own.backendPid()}, 1000);
    QVERIFY(insert(*m_colleague, QStringLiteral("同事")));
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    QTRY_COMPARE_WITH_TIMEOUT(senders(changes), (QList<int>{own.backendPid(), m_colleague->backendPid()}), 1000);
    own.close();
    // A closed connection has no server process, so its id goes back to 0.
    QCOMPARE(own.backendPid(), 0);
}

void TestPgChangeListener::serverRestartIsListenedToAgain()
{
    PgChangeListener listener(connection());
    QSignalSpy changes(&listener, &PgChangeListener::changed);
    QSignalSpy listening(&listener, &PgChangeListener::listeningChanged);
    listener.start();
    waitListening(listener);

    QVERIFY(m_server->stop());
    QTRY_VERIFY_WITH_TIMEOUT(!listener.isListening(), 5000);
    // Counted from the moment of the loss: if this is 1, the wait below ends at 3, so the listener
    // must have tried again twice.
    const int attemptsWhenLost = listener.attempts();
    // Tries again about once a second while the server is away.
    QTRY_VERIFY_WITH_TIMEOUT(listener.attempts() >= attemptsWhenLost + 2, 5000);
    // Losing the server and failing to reach it must not look like a change of records.
    QVERIFY(changes.isEmpty());

    QVERIFY(m_server->start());
    waitListening(listener);
    // Whatever was written while it was away was not heard: one change of unknown origin.
    QTRY_COMPARE_WITH_TIMEOUT(senders(changes), QList<int>{0}, 1000);
    QCOMPARE(listening.count(), 3);  // on, off, on

    // A connection that comes back has a new server process: its pid follows, so
    // its own writes are still told apart. The server ended the idle connection
    // on its way down, so the first write finds that before it sends and goes
    // through the new one.
    const int before = m_colleague->backendPid();
    QVERIFY2(insert(*m_colleague, QStringLiteral("回来了")), qPrintable(m_colleague->lastError()));
    QVERIFY(m_colleague->backendPid() > 0);
    QVERIFY(m_colleague->backendPid() != before);
    QTRY_COMPARE_WITH_TIMEOUT(senders(changes), (QList<int>{0, m_colleague->backendPid()}), 1000);
}

void TestPgChangeListener::serverDownAtStartKeepsTrying()
{
    // Both connections are given up before the server stops; cleanup can reset the empty pointers
    // again without harm.
    m_colleague.reset();
    m_marker.reset();
    QVERIFY(m_server->stop());
    PgChangeListener listener(connection());
    QSignalSpy changes(&listener, &PgChangeListener::changed);
    listener.start();
    QVERIFY(!listener.isListening());
    // Two attempts show that the listener went on after the first one failed.
    QTRY_VERIFY_WITH_TIMEOUT(listener.attempts() >= 2, 5000);
    QVERIFY(!listener.isListening());

    QVERIFY(m_server->start());
    waitListening(listener);
    // A first connection to a running server reports nothing, but here the attempts before it
    // failed. Records may have changed meanwhile, so one change of unknown origin is due.
    QTRY_COMPARE_WITH_TIMEOUT(senders(changes), QList<int>{0}, 1000);
}

namespace {
QStringList g_messages;
// Keeps messages of every type, since the password must not appear in a debug line either.
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_messages.append(text);
}
}  // namespace

void TestPgChangeListener::unreachableServerNeverPrintsThePassword()
{
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    {
        // The folder for the host does not exist, so every attempt fails. The inner scope ends the
        // listener while the handler is still installed, so that messages from its shutdown are
        // checked too.
        PgChangeListener listener(
            QStringLiteral("host=%1/nowhere dbname=x user=u password=s3cret").arg(m_server->socketFolder()));
        listener.start();
        // Waiting for a second attempt means that the messages of a first failure and of a retry
        // can both be checked.
        QTRY_VERIFY_WITH_TIMEOUT(listener.attempts() >= 2, 5000);
        QVERIFY(!listener.isListening());
    }
    qInstallMessageHandler(previous);
    QVERIFY2(!g_messages.join(u'\n').contains(QStringLiteral("s3cret")), qPrintable(g_messages.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestPgChangeListener)
#include "tst_PgChangeListener.moc"
