/*
 * Drives LiveRefresh by hand in three tests and over a real notice channel in the last. By hand,
 * noticeFrom hands in a notice and checkDue asks whether its wait is over, both against m_now, so
 * the limits can be tested to the millisecond. The window from init has finished its startup read
 * before a test makes its spies, so that read isn't counted. In the last test attach connects the
 * browser to the store's changes, and a second connection plays the colleague.
 */
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/ListSelection.h"
#include "browser/LiveRefresh.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "store/RecordChanges.h"
#include "store/RecordStore.h"

// Colleagues' change notices turned into place-keeping refreshes of the main
// window's list: whose notices count, how bursts are paced (on a pinned clock),
// and the whole way from a write on a server to the list.
class TestLiveRefresh : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void whoseNoticeCounts_data();
    void whoseNoticeCounts();
    void burstGivesOneRefreshThenOneMore();
    void followsACommandsRefresh();
    void colleagueWriteOnTheServerRefreshesTheList();

private:
    void waitIdle();
    QList<qint64> selectedIds() const;

    // Owns the database and window that m_data and m_window point to, so both are void once it is
    // reset.
    std::unique_ptr<WindowFixture> m_fx;
    TestDatabase* m_data = nullptr;  // m_fx's
    ScriptedPrompts m_prompts;
    MainWindow* m_window = nullptr;  // m_fx's, from open() on
    // What the pinned clock returns, in milliseconds. It stands still until a test assigns it.
    qint64 m_now = 0;
};

void TestLiveRefresh::init()
{
    m_fx = std::make_unique<WindowFixture>(m_prompts);
    m_data = &m_fx->data();
    QVERIFY(m_data->isValid());
    for (int i = 0; i < 50; ++i)
        QVERIFY(m_data->add(QStringLiteral("2024-03-05"), QStringLiteral("应聘者%1").arg(i)) > 0);
    QVERIFY(m_fx->open());
    m_window = &m_fx->window();
    waitIdle();
    m_now = 0;
}

void TestLiveRefresh::cleanup()
{
    // The fixture was given m_prompts to work with, so it goes first and the prompts are reset
    // after it.
    m_fx.reset();
    m_window = nullptr;
    m_data = nullptr;
    m_prompts.reset();
}

void TestLiveRefresh::waitIdle()
{
    QVERIFY(m_fx->waitIdle());
}

QList<qint64> TestLiveRefresh::selectedIds() const
{
    // Ids are used because a refresh may move the selected record to another row.
    return m_window->recordModel()->idsOf(ListSelection::rows(m_window->recordList()->selectionModel()));
}

void TestLiveRefresh::whoseNoticeCounts_data()
{
    QTest::addColumn<RecordChanges::Source>("source");
    QTest::addColumn<bool>("counts");
    QTest::newRow("our own write") << RecordChanges::Source::Self << false;
    QTest::newRow("a colleague's write") << RecordChanges::Source::Other << true;
}

void TestLiveRefresh::whoseNoticeCounts()
{
    QFETCH(RecordChanges::Source, source);
    QFETCH(bool, counts);
    LiveRefresh live(*&m_fx->browser(), *m_window->recordList());
    live.setClock([this] { return m_now; });
    QSignalSpy started(&m_fx->browser(), &RecordBrowser::refreshStarted);

    // The notice names no ids, so what becomes due is a refresh of the whole list.
    live.noticeFrom(source);
    QCOMPARE(live.isWaiting(), counts);
    m_now = 100;  // past the settling time
    live.checkDue();
    QCOMPARE(started.count(), counts ? 1 : 0);
    QCOMPARE(m_fx->browser().isRefreshing(), counts);
    // The refresh runs in the background. It has to end before live and the spy go out of scope.
    waitIdle();
}

void TestLiveRefresh::burstGivesOneRefreshThenOneMore()
{
    LiveRefresh live(*&m_fx->browser(), *m_window->recordList());
    live.setClock([this] { return m_now; });
    QSignalSpy started(&m_fx->browser(), &RecordBrowser::refreshStarted);
    QSignalSpy finished(&m_fx->browser(), &RecordBrowser::refreshFinished);
    const RecordListModel* model = m_window->recordModel();
    // By the end 201 newer records stand above this one, which moves it from row 10 to row 211.
    // The selection has to follow the record, not the row number.
    m_window->recordList()->selectionModel()->select(model->index(10, 1),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const qint64 chosen = model->idAt(10);

    // A colleague's import: many writes, many notices, within the settling time.
    for (int i = 0; i < 200; ++i) {
        QVERIFY(m_data->add(QStringLiteral("2024-04-01"), QStringLiteral("导入%1").arg(i)) > 0);
        // Over the 200 notices the clock goes from 0 to 99, one millisecond short of the settling
        // time.
        m_now = i / 2;
        live.noticeFrom(RecordChanges::Source::Other);
    }
    QCOMPARE(started.count(), 0);
    // The wait counts from the first notice at 0, not from the last at 99, so later notices don't
    // push the refresh back.
    m_now = 100;
    live.checkDue();
    QCOMPARE(started.count(), 1);
    // More notices while it reads: one more refresh, but only a second after the first.
    QVERIFY(m_data->add(QStringLiteral("2024-04-02"), QStringLiteral("又一个")) > 0);
    m_now = 150;
    live.noticeFrom(RecordChanges::Source::Other);
    live.noticeFrom(RecordChanges::Source::Other);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(selectedIds(), QList<qint64>{chosen});
    // The first refresh started at 100 and the next must keep 1000 milliseconds from it: 1099 is
    // too early, 1100 is due.
    m_now = 1099;
    live.checkDue();
    QCOMPARE(started.count(), 1);
    m_now = 1100;
    live.checkDue();
    QCOMPARE(started.count(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);
    // 50 records from init, 200 imported and the one added during the read.
    QCOMPARE(model->rowCount(), 251);
    QCOMPARE(model->cellText(0, 6), QStringLiteral("又一个"));
    QCOMPARE(selectedIds(), QList<qint64>{chosen});
    // Nothing new: nothing more.
    m_now = 100000;
    live.checkDue();
    QCOMPARE(started.count(), 2);
    QVERIFY(!live.isWaiting());
}

void TestLiveRefresh::followsACommandsRefresh()
{
    LiveRefresh live(*&m_fx->browser(), *m_window->recordList());
    live.setClock([this] { return m_now; });
    QSignalSpy started(&m_fx->browser(), &RecordBrowser::refreshStarted);
    QSignalSpy finished(&m_fx->browser(), &RecordBrowser::refreshFinished);

    // Starts the command's refresh, the first of the two counted below, and the colleague's record
    // is added without waiting for it.
    m_window->statusAction(MainWindow::ShowAll)->trigger();
    QVERIFY(m_data->add(QStringLiteral("2024-04-01"), QStringLiteral("同事的")) > 0);
    live.noticeFrom(RecordChanges::Source::Other);
    m_now = 100;  // settled, but the command's refresh still runs
    live.checkDue();
    // It may have read before that write: the live one waits for its end, then runs.
    QCOMPARE(started.count(), 1);
    // The clock still stands at 100 when the second refresh starts, so the one-second gap isn't
    // measured from a command's refresh.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);
    QCOMPARE(started.count(), 2);
    QCOMPARE(m_window->recordModel()->cellText(0, 6), QStringLiteral("同事的"));
}

void TestLiveRefresh::colleagueWriteOnTheServerRefreshesTheList()
{
    TestDatabase data(TestDatabase::Engine::Server);
    QVERIFY2(data.isValid(), qPrintable(data.errorText()));
    for (int i = 0; i < 20; ++i)
        QVERIFY(data.add(QStringLiteral("2024-03-05"), QStringLiteral("应聘者%1").arg(i)) > 0);
    // A window of its own over the server database. The one from init stays open beside it and
    // takes no part.
    WindowFixture program(data.db(), m_prompts, data.programDir());
    QVERIFY(program.open());
    QVERIFY(program.waitIdle());
    MainWindow& window = program.window();
    RecordBrowser* browser = &program.browser();
    RecordStore colleague;
    QVERIFY(data.connect(colleague));

    RecordChanges& changes = data.db().changes();
    LiveRefresh* live = LiveRefresh::attach(*browser, *window.recordList(), changes);
    // The browser is the parent and deletes the attached object, so nothing here has to.
    QCOMPARE(live->parent(), browser);
    QTRY_VERIFY_WITH_TIMEOUT(changes.isListening(), 10000);
    QSignalSpy heard(&changes, &RecordChanges::noticed);
    QSignalSpy started(browser, &RecordBrowser::refreshStarted);
    QSignalSpy applied(browser, &RecordBrowser::touchedApplied);
    const QString insert = QStringLiteral("insert into main_qvzt_com (addtime, yps) values (?, ?)");

    // Our own save: heard, and left to the command that made it.
    QVERIFY(data.db().execute(insert, {QStringLiteral("2024-04-01"), QStringLiteral("自己的")}));
    QTRY_COMPARE_WITH_TIMEOUT(heard.count(), 1, 1000);
    QVERIFY(!live->isWaiting());
    QCOMPARE(started.count(), 0);

    // A colleague's save: the list shows it within a second, read by its id
    // alone, not by reading the list again.
    QVERIFY(colleague.execute(insert, {QStringLiteral("2024-04-01"), QStringLiteral("同事的")}));
    QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 1, 1000);
    QCOMPARE(window.recordModel()->cellText(0, 6), QStringLiteral("同事的"));
    // 20 records at the start and the colleague's one. Our own save is in the database but not in
    // the list, because no command refreshed it here; a whole read would have given 22.
    QCOMPARE(window.recordModel()->rowCount(), 21);
    QCOMPARE(started.count(), 0);
    QVERIFY(m_prompts.shown().isEmpty());
}

QTEST_MAIN(TestLiveRefresh)
#include "tst_LiveRefresh.moc"
