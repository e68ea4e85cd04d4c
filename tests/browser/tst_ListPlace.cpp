#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/ListSelection.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "browser/ViewCommands.h"

// The refresh for a colleague's write keeps the user's place: selection, current
// cell and top row by record id, over an SQLite file written behind the list's back.
class TestListPlace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void placeKeptAcrossWrites_data();
    void placeKeptAcrossWrites();
    void listShorterThanTheTopRow();
    void scrolledToTheEndWithRowsAbove();
    void wholeListSelectedStaysOneRange();
    void selectedIdsFarApart();
    void scrollingWhileItReadsCounts();
    void viewStateKept();
    void emptyListFillsFromTheTop();
    void failedRefreshKeepsTheListSilently();
    void commandSupersedesIt();
    void followsARunningRefresh();
    void commandRefreshStillStartsAfresh();

private:
    void fill(int count);
    void addAbove(int count);
    void remove(const QList<qint64>& ids);
    void waitIdle();
    void refreshKeepingPlace();
    int rowOf(qint64 id) const;
    void scrollToTop(qint64 id);
    // Current 0 leaves the current cell alone. The default column 4 is the one
    // placeKeptAcrossWrites() expects the cursor to come back in.
    void select(const QList<qint64>& ids, qint64 current, int column = 4);
    qint64 topId() const;
    QList<qint64> selectedIds() const;
    qint64 currentId() const;
    QList<qint64> listedIds() const;

    // Holds the window, browser and database of one test; the raw pointers below are valid only as
    // long as it lives.
    std::unique_ptr<WindowFixture> m_fx;
    TestDatabase* m_data = nullptr;  // m_fx's
    // Collects the message boxes, so a test can demand that none was shown. It is not rebuilt with
    // the fixture, so cleanup() has to reset it.
    ScriptedPrompts m_prompts;
    MainWindow* m_window = nullptr;  // m_fx's, from open() on
    QAbstractItemModelTester* m_tester = nullptr;
};

// The records go in before the window is built, so its first list already shows them. When a check
// in here fails, Qt Test does not run the test function, so the tests can count on 1000 listed
// rows.
void TestListPlace::init()
{
    m_fx = std::make_unique<WindowFixture>(m_prompts);
    m_data = &m_fx->data();
    QVERIFY(m_data->isValid());
    fill(1000);  // ids 1..1000, listed newest first: row r holds id 1000 - r
    QVERIFY(m_fx->build());
    m_window = &m_fx->window();
    // Attached before start(), so the first load is watched as well. A model signal or index that
    // breaks the item model rules then fails the running test, even where the test itself compares
    // nothing.
    m_tester =
        new QAbstractItemModelTester(m_window->recordModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_fx->start();
    waitIdle();
    QCOMPARE(m_window->recordModel()->rowCount(), 1000);
}

void TestListPlace::cleanup()
{
    // The tester has no parent and watches a model that goes with the fixture, so it is deleted by
    // hand and first.
    delete m_tester;
    m_fx.reset();
    m_window = nullptr;
    m_data = nullptr;
    m_prompts.reset();
}

void TestListPlace::fill(int count)
{
    // The name carries the number, so record 690 is 应聘者690 and a cell can be matched to its id.
    // Every third record has yndg 是, 333 of 1000, and zt takes seven values. The recursion's first
    // row does not depend on the limit, so count must be at least 1.
    QVERIFY(m_data->db().execute(
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                       "insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
                       "select '2024-03-05', '主体' || (i % 7), '邀约', '应聘者' || i, '138' || i, '面试', "
                       "case when i % 3 = 0 then '是' else '否' end, '', '否' from n"),
        {count}));
}

// Numbering goes on from the highest id: after fill(1000), addAbove(7) gives 1001 to 1007 and
// pushes every old row down by 7.
void TestListPlace::addAbove(int count)
{
    // New records have the highest ids, so the default order lists them first.
    for (int i = 0; i < count; ++i)
        QVERIFY(m_data->add(QStringLiteral("2024-04-01"), QStringLiteral("新来%1").arg(i)) > 0);
}

void TestListPlace::remove(const QList<qint64>& ids)
{
    for (const qint64 id : ids)
        QVERIFY(m_data->db().execute(QStringLiteral("delete from main_qvzt_com where id = ?"), {id}));
}

void TestListPlace::waitIdle()
{
    QVERIFY(m_fx->waitIdle());
}

void TestListPlace::refreshKeepingPlace()
{
    // The spy has to exist before the call, or a finish could go uncounted. Exactly one finish is
    // expected, so this helper suits only a refresh that nothing else replaces or precedes.
    QSignalSpy finished(&m_fx->browser(), &RecordBrowser::refreshFinished);
    m_fx->browser().refreshKeepingPlace(*m_window->recordList());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QVERIFY(!m_fx->browser().isRefreshing());
}

int TestListPlace::rowOf(qint64 id) const
{
    const RecordListModel* model = m_window->recordModel();
    // Asks the model row by row instead of computing 1000 - id, so it also holds after writes,
    // searches and sorting.
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->idAt(row) == id)
            return row;
    }
    return -1;
}

void TestListPlace::scrollToTop(qint64 id)
{
    QTableView* list = m_window->recordList();
    // A record on the last page cannot reach the top, as the scroll range ends before it; the
    // check below then fails instead of letting a test start from a wrong place.
    list->scrollTo(m_window->recordModel()->index(rowOf(id), 1), QAbstractItemView::PositionAtTop);
    QCOMPARE(topId(), id);
}

// Clearing the selection leaves the current index where it was. NoUpdate then moves the cursor
// without selecting its row, so the current record is selected only if it is also in ids.
void TestListPlace::select(const QList<qint64>& ids, qint64 current, int column)
{
    QItemSelectionModel* selection = m_window->recordList()->selectionModel();
    const RecordListModel* model = m_window->recordModel();
    selection->clearSelection();
    if (current > 0)
        selection->setCurrentIndex(model->index(rowOf(current), column), QItemSelectionModel::NoUpdate);
    for (const qint64 id : ids) {
        const int row = rowOf(id);
        selection->select(model->index(row, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

qint64 TestListPlace::topId() const
{
    // The record at the viewport's upper edge, whatever row it has now.
    return m_window->recordModel()->idAt(m_window->recordList()->rowAt(0));
}

QList<qint64> TestListPlace::selectedIds() const
{
    // Sorted ascending, so the result does not depend on the list's order; expected lists must be
    // written ascending too.
    QList<qint64> ids = m_window->recordModel()->idsOf(ListSelection::rows(m_window->recordList()->selectionModel()));
    std::sort(ids.begin(), ids.end());
    return ids;
}

qint64 TestListPlace::currentId() const
{
    const QModelIndex current = m_window->recordList()->selectionModel()->currentIndex();
    // 0 stands for no current cell, which no record can be mistaken for, as the ids start at 1.
    return current.isValid() ? m_window->recordModel()->idAt(current.row()) : 0;
}

QList<qint64> TestListPlace::listedIds() const
{
    QList<qint64> ids;
    const RecordListModel* model = m_window->recordModel();
    for (int row = 0; row < model->rowCount(); ++row)
        ids.append(model->idAt(row));
    return ids;
}

void TestListPlace::placeKeptAcrossWrites_data()
{
    QTest::addColumn<int>("added");
    QTest::addColumn<QList<qint64>>("removed");
    QTest::addColumn<qint64>("top");
    QTest::addColumn<QList<qint64>>("selected");
    QTest::addColumn<qint64>("current");
    QTest::addColumn<qint64>("expectedTop");
    QTest::addColumn<QList<qint64>>("expectedSelected");
    QTest::addColumn<qint64>("expectedCurrent");

    using Ids = QList<qint64>;
    // Id 700 moves from row 300 to row 307. Keeping the row number instead of the id would put 707
    // at the top.
    QTest::newRow("rows inserted above") << 7 << Ids{} << qint64(700) << Ids{640, 650} << qint64(640) << qint64(700)
                                         << Ids{640, 650} << qint64(640);
    // The three deleted records were rows 1, 50 and 200, so id 700 moves up from row 300 to row
    // 297.
    QTest::newRow("rows deleted above") << 0 << Ids{999, 950, 800} << qint64(700) << Ids{640, 650} << qint64(650)
                                        << qint64(700) << Ids{640, 650} << qint64(650);
    // The current record gone: the cursor keeps row 350, now id 649, unselected.
    QTest::newRow("selected and current row deleted")
        << 0 << Ids{650} << qint64(700) << Ids{640, 650} << qint64(650) << qint64(700) << Ids{640} << qint64(649);
    // Row 300 holds id 700; with it gone row 300 holds id 699.
    QTest::newRow("top row deleted") << 0 << Ids{700} << qint64(700) << Ids{690} << qint64(690) << qint64(699)
                                     << Ids{690} << qint64(690);
    // Rows 3, 200 and 700: three pages of the list apart.
    QTest::newRow("selection spread over pages") << 3 << Ids{500, 2} << qint64(850) << Ids{997, 800, 300} << qint64(300)
                                                 << qint64(850) << Ids{300, 800, 997} << qint64(300);
    // No cursor was set before the refresh, so none may appear after it, although both selected
    // rows are gone.
    QTest::newRow("every selected row deleted")
        << 2 << Ids{640, 650} << qint64(700) << Ids{640, 650} << qint64(0) << qint64(700) << Ids{} << qint64(0);
    QTest::newRow("nothing changed") << 0 << Ids{} << qint64(500) << Ids{} << qint64(0) << qint64(500) << Ids{}
                                     << qint64(0);
}

void TestListPlace::placeKeptAcrossWrites()
{
    QFETCH(int, added);
    QFETCH(QList<qint64>, removed);
    QFETCH(qint64, top);
    QFETCH(QList<qint64>, selected);
    QFETCH(qint64, current);
    QFETCH(qint64, expectedTop);
    QFETCH(QList<qint64>, expectedSelected);
    QFETCH(qint64, expectedCurrent);

    // Selecting comes first: making a far record current can scroll the view to it. In the spread
    // selection the cursor goes to row 700 while the top is to be row 150.
    select(selected, current);
    scrollToTop(top);
    const int horizontal = m_window->recordList()->horizontalScrollBar()->value();
    addAbove(added);
    remove(removed);

    refreshKeepingPlace();
    QCOMPARE(m_window->recordModel()->rowCount(), 1000 + added - removed.size());
    QCOMPARE(topId(), expectedTop);
    QCOMPARE(selectedIds(), expectedSelected);
    QCOMPARE(currentId(), expectedCurrent);
    // Holds for the deleted current record too: the cursor passes to another record but stays in
    // its column.
    if (expectedCurrent != 0)
        QCOMPARE(m_window->recordList()->selectionModel()->currentIndex().column(), 4);
    QCOMPARE(m_window->recordList()->horizontalScrollBar()->value(), horizontal);
    // The place stays after the view has handled what the swap posted.
    QCoreApplication::processEvents();
    QCOMPARE(topId(), expectedTop);
    // The cells under the kept top are the records now stored there.
    const int row = m_window->recordList()->rowAt(0);
    // With the top row deleted, expectedTop is 699, so the cell has to read 应聘者699. This catches
    // ids and texts that come from different reads.
    QCOMPARE(m_window->recordModel()->cellText(row, 6), m_data->value(expectedTop, QStringLiteral("yps")));
    QVERIFY(m_prompts.shown().isEmpty());
}

void TestListPlace::listShorterThanTheTopRow()
{
    scrollToTop(300);  // row 700
    select({300}, 300);
    QVERIFY(m_data->db().execute(QStringLiteral("delete from main_qvzt_com where id > 100")));

    refreshKeepingPlace();
    QCOMPARE(m_window->recordModel()->rowCount(), 100);
    // Row 700 is past the end: the view goes as far down as it can.
    QTableView* list = m_window->recordList();
    QCOMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    // Shows that 100 rows do not fit the viewport, so the maximum compared above is a real scroll
    // position and not 0.
    QVERIFY(list->rowAt(0) > 0);
    QCOMPARE(selectedIds(), QList<qint64>{});
    // The cursor was in row 700, its record is gone, and the nearest row left is the last one, 99.
    QCOMPARE(list->selectionModel()->currentIndex().row(), 99);
}

void TestListPlace::scrolledToTheEndWithRowsAbove()
{
    // The kept top row lies past the end of the old list's scroll range.
    m_window->recordList()->scrollToBottom();
    const qint64 top = topId();
    QVERIFY(top > 1);
    addAbove(50);

    // The top record moves down by 50 rows. A scroll bar clamps values to its range, so the
    // position can be set only once the range covers the new rows; set earlier, it would stop 50
    // records short.
    refreshKeepingPlace();
    QCOMPARE(topId(), top);
    QCoreApplication::processEvents();
    QCOMPARE(topId(), top);
}

void TestListPlace::wholeListSelectedStaysOneRange()
{
    m_window->recordList()->selectAll();
    addAbove(5);
    remove({10, 500, 990});

    refreshKeepingPlace();
    const QItemSelection selection = m_window->recordList()->selectionModel()->selection();
    // Every row stays selected as one range; the new rows were never chosen.
    QCOMPARE(selection.size(), 1);
    // Of the 1000 chosen records 3 were deleted, which leaves 997. The list now has 1002 rows, the
    // new ones in rows 0 to 4 and the selection in rows 5 to 1001.
    QCOMPARE(ListSelection::rows(m_window->recordList()->selectionModel()).size(), 997);
    QCOMPARE(selection.first().top(), 5);
    QCOMPARE(selection.last().bottom(), 1001);
}

void TestListPlace::selectedIdsFarApart()
{
    // Ids a hundred million apart (a database moved in with ids of its own).
    QVERIFY(m_data->db().execute(
        QStringLiteral("insert into main_qvzt_com (id, addtime, yps) values (100000000, '2024-03-05', '远')")));
    // The list must show the new record before it can be selected; it becomes row 0 and id 500
    // moves to row 501.
    m_fx->browser().refreshInBackground();
    waitIdle();
    select({100000000, 500, 3}, 500);
    addAbove(2);
    remove({3});

    refreshKeepingPlace();
    // Id 3 was selected and then deleted, so it drops out without disturbing the two others.
    QCOMPARE(selectedIds(), (QList<qint64>{500, 100000000}));
    QCOMPARE(currentId(), 500);
}

void TestListPlace::scrollingWhileItReadsCounts()
{
    scrollToTop(700);
    select({690}, 690);
    addAbove(4);
    QSignalSpy finished(&m_fx->browser(), &RecordBrowser::refreshFinished);
    m_fx->browser().refreshKeepingPlace(*m_window->recordList());
    // The refresh reads on its worker; meanwhile the user scrolls and picks another row.
    QVERIFY(m_fx->browser().isRefreshing());
    QCOMPARE(m_window->recordModel()->rowCount(), 1000);  // the old rows stay until the swap
    // Changes the place after the refresh was asked for. The checks below want 200 and 210 back,
    // not 700 and 690, so the place has to be taken when the rows are swapped and not when the
    // refresh starts.
    select({210}, 210);
    scrollToTop(200);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(m_window->recordModel()->rowCount(), 1004);
    QCOMPARE(topId(), 200);
    QCOMPARE(selectedIds(), QList<qint64>{210});
    QCOMPARE(currentId(), 210);
}

void TestListPlace::viewStateKept()
{
    m_window->fieldBox()->setCurrentText(QStringLiteral("应聘者"));
    m_window->searchTextBox()->setText(QStringLiteral("应聘者1"));
    m_fx->workbench().viewCommands().fieldSearch();
    waitIdle();
    m_fx->workbench().viewCommands().headerClicked(4);  // 主体, descending
    waitIdle();
    const QString left = m_window->leftStatus()->text();
    const QString header = m_window->recordModel()->headerTitle(4);
    // Selected only after the search and the sort are done, because a command's refresh drops the
    // selection.
    select({150, 1}, 150);
    // One record joins the search, one does not, one that matched is gone.
    QVERIFY(m_data->add(QStringLiteral("2024-04-02"), QStringLiteral("应聘者1新")) > 0);
    QVERIFY(m_data->add(QStringLiteral("2024-04-02"), QStringLiteral("别人")) > 0);
    remove({1});

    refreshKeepingPlace();
    // Remembered to be compared with a full command refresh further down: both ways must give the
    // same records in the same order.
    const QList<qint64> kept = listedIds();
    QCOMPARE(m_window->leftStatus()->text(), left);
    QCOMPARE(m_window->recordModel()->headerTitle(4), header);
    QCOMPARE(selectedIds(), QList<qint64>{150});
    QVERIFY(kept.contains(1001));
    QVERIFY(!kept.contains(1002));
    QVERIFY(!kept.contains(1));
    const QString statistics = m_window->rightStatus()->text();

    // What a command's refresh of the same view lists, in the same order.
    m_fx->browser().refreshInBackground();
    waitIdle();
    QCOMPARE(listedIds(), kept);
    QCOMPARE(m_window->rightStatus()->text(), statistics);
}

void TestListPlace::emptyListFillsFromTheTop()
{
    m_window->fieldBox()->setCurrentText(QStringLiteral("应聘者"));
    m_window->searchTextBox()->setText(QStringLiteral("张三"));
    m_fx->workbench().viewCommands().fieldSearch();
    waitIdle();
    QCOMPARE(m_window->recordModel()->rowCount(), 0);
    QCOMPARE(m_window->rightStatus()->text(), QStringLiteral("欢迎使用《Tarsin招聘系统》"));
    for (int i = 0; i < 3; ++i)
        QVERIFY(m_data->add(QStringLiteral("2024-04-02"), QStringLiteral("张三%1").arg(i)) > 0);

    refreshKeepingPlace();
    // The default order puts the newest first, so row 0 is 1003, added last as 张三2. An empty list
    // had no top record to keep, and the view starts at row 0.
    QCOMPARE(listedIds(), (QList<qint64>{1003, 1002, 1001}));
    QCOMPARE(topId(), 1003);
    QCOMPARE(selectedIds(), QList<qint64>{});
    QCOMPARE(m_window->recordModel()->cellText(0, 6), QStringLiteral("张三2"));
    QCOMPARE(m_window->rightStatus()->text(),
             QStringLiteral("当前共：3人，到岗的有：0人（占总人数的0%），录用跟踪的有：0人（占总人数的0%）"));
}

void TestListPlace::failedRefreshKeepsTheListSilently()
{
    const QList<qint64> before = listedIds();
    const QString statistics = m_window->rightStatus()->text();
    scrollToTop(700);
    select({690}, 690);
    QVERIFY(m_data->damageMiddlePages());

    refreshKeepingPlace();
    QCOMPARE(listedIds(), before);
    // The list may now miss what asked for the refresh: the mark says so.
    QCOMPARE(m_window->rightStatus()->text(), statistics + RecordBrowser::liveInterruptedText());
    QCOMPARE(topId(), 700);
    QCOMPARE(selectedIds(), QList<qint64>{690});
    // Nobody asked for it: no message box. A command still reports the failure.
    QVERIFY(m_prompts.shown().isEmpty());
    m_fx->browser().refreshInBackground();
    waitIdle();
    QCOMPARE(m_prompts.shown().size(), 1);
    QCOMPARE(m_prompts.shown().constFirst().text, QStringLiteral("记录集没打开！"));
}

void TestListPlace::commandSupersedesIt()
{
    select({690}, 690);
    QSignalSpy started(&m_fx->browser(), &RecordBrowser::refreshStarted);
    QSignalSpy finished(&m_fx->browser(), &RecordBrowser::refreshFinished);
    m_fx->browser().refreshKeepingPlace(*m_window->recordList());
    m_window->statusAction(MainWindow::Arrived)->trigger();
    waitIdle();
    // The command's view wins, with a fresh list as commands always had.
    QCOMPARE(started.count(), 2);
    // Two refreshes started but one finish: the replaced refresh ends without reporting, so nobody
    // may wait for a finish per start.
    QCOMPARE(finished.count(), 1);
    // The multiples of 3 up to 1000, which fill() marked as arrived.
    QCOMPARE(m_window->recordModel()->rowCount(), 333);
    QCOMPARE(m_window->leftStatus()->text(), QStringLiteral("已到岗"));
    QCOMPARE(selectedIds(), QList<qint64>{});
}

void TestListPlace::followsARunningRefresh()
{
    QSignalSpy finished(&m_fx->browser(), &RecordBrowser::refreshFinished);
    m_fx->browser().refreshInBackground();
    // A write lands while that refresh may already have read past it.
    addAbove(1);
    // Unlike a command, this call does not replace the running refresh. It waits its turn and
    // reads again, which is why two finishes are expected and the new record is sure to be listed.
    m_fx->browser().refreshKeepingPlace(*m_window->recordList());
    QVERIFY(m_fx->browser().isRefreshing());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);
    waitIdle();
    // Checked again once all is idle, to show that no third refresh was queued.
    QCOMPARE(finished.count(), 2);
    QCOMPARE(m_window->recordModel()->rowCount(), 1001);
    QCOMPARE(m_window->recordModel()->idAt(0), 1001);
}

void TestListPlace::commandRefreshStillStartsAfresh()
{
    scrollToTop(700);
    select({690}, 690);
    addAbove(2);
    m_window->statusAction(MainWindow::ShowAll)->trigger();
    waitIdle();
    QCOMPARE(m_window->recordModel()->rowCount(), 1002);
    // Record 690 still exists, yet it is no longer selected: only refreshKeepingPlace() carries
    // the place over.
    QCOMPARE(selectedIds(), QList<qint64>{});
    QCOMPARE(m_window->recordModel()->idAt(0), 1002);
}

// The tests need real widgets and an event loop, hence the main that creates an application
// object.
QTEST_MAIN(TestListPlace)
#include "tst_ListPlace.moc"
