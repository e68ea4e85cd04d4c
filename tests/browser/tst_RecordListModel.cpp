#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "ModalWindow.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "browser/RecordPages.h"
#include "editing/RecordEditor.h"
#include "exchange/ExportCommands.h"
#include "common/GbkCodec.h"

// Scripted answers, with something done while a question is open.
class HookedPrompts final : public Prompts {
public:
    ScriptedPrompts script;
    // Runs once, at the next question, before that question gets its scripted answer.
    std::function<void()> onQuestion;

    void notice(QWidget* parent, const QString& title, const QString& text) override
    {
        script.notice(parent, title, text);
    }
    void error(QWidget* parent, const QString& title, const QString& text) override
    {
        script.error(parent, title, text);
    }
    bool question(QWidget* parent, const QString& title, const QString& text) override
    {
        // The hook is emptied before it runs, so a question raised by the hook itself would not
        // start it again. The answer is fetched only afterwards, so the hook's work is done while
        // the caller still waits.
        if (onQuestion)
            std::exchange(onQuestion, {})();
        return script.question(parent, title, text);
    }
    QString chooseFile(QWidget* parent, const FileRequest& request) override
    {
        return script.chooseFile(parent, request);
    }
    bool choosePrinter(QWidget* parent, QPrinter& printer) override { return script.choosePrinter(parent, printer); }
};

// The record list at size: ids listed by the refresh, texts read a page at a time.
class TestRecordListModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before every test function and cleanup() after it, so no test sees the
    // records or the window of another.
    void init();
    void cleanup();
    void cellsMatchTheStoredRecords();
    void seenPagesAreNotReadAgain();
    void refreshWhileScrolling();
    void recordChangedOrDeletedAfterRefresh();
    void selectionKeptAcrossPageReads();
    void selectAllThenDeleteAsksForEveryRow();
    void deleteTakesIdsBeforeTheQuestion();
    void exportOfSelectedRowsSpreadOverPages();
    void lastOfSevenQuickCommandsWins();
    void damagedPagesReportedLikeAFailedStatement();
    void longValuesCutOnlyPastTheLimit();

private:
    void fill(int count);
    void waitIdle();
    void refreshAll();
    // The ids a statement gives, in its own order. Callers put the order they expect of the list
    // into the SQL.
    QList<qint64> engineIds(const QString& sql);

    std::unique_ptr<WindowFixture> m_fx;
    TestDatabase* m_data = nullptr;  // m_fx's
    HookedPrompts m_prompts;
    MainWindow* m_window = nullptr;  // m_fx's, from open() on
    // Created without a parent, so cleanup() has to delete it.
    QAbstractItemModelTester* m_tester = nullptr;
};

void TestRecordListModel::init()
{
    m_fx = std::make_unique<WindowFixture>(m_prompts);
    m_data = &m_fx->data();
    QVERIFY(m_data->isValid());
    // The records go in before the window is built and started, so the first listing already holds
    // all 3000.
    fill(3000);
    QVERIFY(m_fx->build());
    m_window = &m_fx->window();
    // Attached before start(), so the first listing is watched too. In QtTest mode a broken model
    // rule, such as a wrong row signal, fails the test that is running.
    m_tester =
        new QAbstractItemModelTester(m_window->recordModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_fx->start();
    waitIdle();
}

void TestRecordListModel::cleanup()
{
    // The tester goes first, while the window and the model it watches still exist.
    delete m_tester;
    m_fx.reset();
    m_window = nullptr;
    m_data = nullptr;
    m_prompts.script.reset();
}

// Adds count records in one statement. The counter i starts at 1 on each call while the ids go on,
// so a second call repeats texts such as 'p1' under new ids. Every third record has yndg '是' and
// every fifth has yngs '是'; for i = 15 both are set. The first row of the recursion does not
// depend on count, so count must be at least 1.
void TestRecordListModel::fill(int count)
{
    QVERIFY(m_data->db().execute(
        QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
            "insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
            "select printf('2023-%02d-%02d', i % 12 + 1, i % 28 + 1), 'z' || (i % 7), 'y', 'p' || i, 't' || i, 'm', "
            "case when i % 3 = 0 then '是' else '否' end, 'r' || i, case when i % 5 = 0 then '是' else '否' end from "
            "n"),
        {count}));
}

void TestRecordListModel::waitIdle()
{
    // A failed check in a helper leaves only the helper. The test is marked as failed, but its
    // next lines still run.
    QVERIFY(m_fx->waitIdle(60000));
}

void TestRecordListModel::refreshAll()
{
    // Show All also replaces a filter left by an earlier command, so afterwards the row count can
    // be compared with the whole table.
    m_window->statusAction(MainWindow::ShowAll)->trigger();
    waitIdle();
}

QList<qint64> TestRecordListModel::engineIds(const QString& sql)
{
    QList<qint64> ids;
    StoreRows rows = m_data->db().query(sql);
    // If the rows can't be rewound, the result is an empty list and no failure is raised here.
    if (!rows.rewind())
        return ids;
    // moveNext() comes before the first read, and atEnd() is checked after every move, so nothing
    // is read past the last row.
    for (rows.moveNext(); !rows.atEnd(); rows.moveNext())
        ids.append(rows.readInteger(u"id"));
    return ids;
}

void TestRecordListModel::cellsMatchTheStoredRecords()
{
    const RecordListModel* model = m_window->recordModel();
    QCOMPARE(model->rowCount(), 3000);
    // Rows on several pages, the last page's last row included.
    for (const int row : {0, 1, RecordPages::pageRows - 1, RecordPages::pageRows, 1500, 2999}) {
        const qint64 id = model->idAt(row);
        // Newest first: ids run from 1 to 3000, so row 0 is id 3000 and row 2999 is id 1.
        QCOMPARE(id, 3000 - row);
        QCOMPARE(model->cellText(row, RecordColumns::Yps), m_data->value(id, "yps"));
        QCOMPARE(model->cellText(row, RecordColumns::Bs), m_data->value(id, "bs"));
        QCOMPARE(model->cellText(row, RecordColumns::Date), m_data->value(id, "addtime"));
    }
}

void TestRecordListModel::seenPagesAreNotReadAgain()
{
    const RecordListModel* model = m_window->recordModel();
    // Row 2900 lies beyond the pages swept below.
    model->cellText(2900, RecordColumns::Yps);
    // Counted after the first read of row 2900, so its own page read is already included.
    const int reads = model->pageReads();
    // Rows 2895 to 2904 must share a page with row 2900 for the count to stay the same. A page
    // size that puts a page border among them would break this check.
    for (int row = 2900 - 5; row < 2900 + 5; ++row)
        model->cellText(row, RecordColumns::Tel);
    QCOMPARE(model->pageReads(), reads);  // same page, cached
    // More pages than the cache holds push the oldest out; it is read again.
    for (int page = 0; page <= RecordListModel::cachedPages; ++page)
        model->cellText(page * RecordPages::pageRows, RecordColumns::Tel);
    // The sweep touched cachedPages + 1 different pages, one more than fit, so the page of row
    // 2900 has been dropped. Exactly one more read must bring it back.
    const int afterSweep = model->pageReads();
    model->cellText(2900, RecordColumns::Yps);
    QCOMPARE(model->pageReads(), afterSweep + 1);
}

void TestRecordListModel::refreshWhileScrolling()
{
    // Now 43000 records, of which 600 + 8000 = 8600 have yngs '是'.
    fill(40000);
    QTableView* list = m_window->recordList();
    // Set up before the command, so that a refresh that ends quickly is still seen by the loop
    // below.
    QSignalSpy finished(&m_fx->browser(), &RecordBrowser::refreshFinished);
    m_window->statusAction(MainWindow::Tracked)->trigger();
    // Scroll and paint while the rows still come in.
    int rounds = 0;
    // The limit on rounds ends the loop even if the refresh never reports its end; waitIdle() then
    // decides.
    while (finished.isEmpty() && rounds < 100000) {
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        // repaint() paints at once, where update() would only ask for it later. The model is
        // therefore asked for cells in the middle of a refresh.
        list->viewport()->repaint();
        list->scrollToTop();
        QCoreApplication::processEvents();
        ++rounds;
    }
    waitIdle();
    const QList<qint64> expected =
        engineIds(QStringLiteral("select id from main_qvzt_com where yngs='是' order by id desc"));
    const RecordListModel* model = m_window->recordModel();
    QCOMPARE(model->rowCount(), expected.size());
    // Rows 0, 997 and so on up to 7976: nine samples over the 8600 rows. The last row is checked
    // separately below.
    for (int row = 0; row < model->rowCount(); row += 997) {
        QCOMPARE(model->idAt(row), expected.at(row));
        QCOMPARE(model->cellText(row, RecordColumns::Tel), m_data->value(expected.at(row), "tel"));
    }
    list->scrollToBottom();
    const int last = model->rowCount() - 1;
    QCOMPARE(model->cellText(last, RecordColumns::Yps), m_data->value(expected.last(), "yps"));
}

void TestRecordListModel::recordChangedOrDeletedAfterRefresh()
{
    const RecordListModel* model = m_window->recordModel();
    QTableView* list = m_window->recordList();
    // Rows 2000-2002 were never in view: their page is read when they come into view.
    const qint64 deleted = model->idAt(2000);
    // With 3000 records, rows 2000, 2001 and 2002 are ids 1000, 999 and 998.
    const qint64 changed = model->idAt(2001);
    const qint64 kept = model->idAt(2002);
    // Written straight to the database, past the window, so the list still has the ids of its last
    // refresh.
    QVERIFY(m_data->db().execute(QStringLiteral("delete from main_qvzt_com where id = ?"), {deleted}));
    QVERIFY(m_data->db().execute(QStringLiteral("update main_qvzt_com set yps = '改过' where id = ?"), {changed}));

    // The row must be in view for the repaint to ask for its cells.
    list->scrollTo(model->index(2000, 1));
    list->viewport()->repaint();
    // The gone record keeps its row and id, with nothing under it: no other record's texts.
    QCOMPARE(model->idAt(2000), deleted);
    QCOMPARE(model->cellText(2000, RecordColumns::Id), QString::number(deleted));
    for (int column = RecordColumns::Month; column < RecordColumns::Count; ++column)
        QCOMPARE(model->cellText(2000, column), QString());
    // A changed record shows what is stored now.
    QCOMPARE(model->cellText(2001, RecordColumns::Yps), QStringLiteral("改过"));
    QCOMPARE(model->cellText(2002, RecordColumns::Yps), m_data->value(kept, "yps"));

    refreshAll();
    QCOMPARE(model->rowCount(), 2999);
    // Only a new refresh closes the gap: the changed record moves up from row 2001 to row 2000.
    QCOMPARE(model->idAt(2000), changed);
    QCOMPARE(model->cellText(2000, RecordColumns::Yps), QStringLiteral("改过"));
}

void TestRecordListModel::selectionKeptAcrossPageReads()
{
    QTableView* list = m_window->recordList();
    const RecordListModel* model = m_window->recordModel();
    // A click on row 2 and a Shift click on row 4 select rows 2 to 4. The Ctrl click further down
    // adds row 2500, which makes four.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(model->index(2, 4)).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      list->visualRect(model->index(4, 4)).center());
    // visualRect() is empty for a row out of view, so the list has to scroll before the click can
    // hit row 2500.
    list->scrollTo(model->index(2500, 4));
    list->viewport()->repaint();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualRect(model->index(2500, 4)).center());
    const int reads = model->pageReads();
    // Sweep through far pages: the cache turns over, the selection stays.
    for (int row = 0; row < 3000; row += RecordPages::pageRows) {
        list->scrollTo(model->index(row, 4));
        list->viewport()->repaint();
    }
    // The view's pages are read on a worker and arrive as events.
    QTRY_VERIFY(model->pageReads() > reads);
    // selectedRows() counts a row only if all its columns are selected, and gives one index for
    // each.
    QCOMPARE(list->selectionModel()->selectedRows(1).size(), 4);
    for (const int row : {2, 3, 4, 2500})
        QVERIFY(list->selectionModel()->isRowSelected(row, {}));

    // The answer is no: only the number in the question is of interest, and the records stay.
    m_prompts.script.queueAnswer(false);
    m_window->triggerToolbarButton(MainWindow::DeleteButton);
    QCOMPARE(m_prompts.script.messages(), QStringList{QStringLiteral("您确定要删除选择好的这4个信息吗？")});
}

void TestRecordListModel::selectAllThenDeleteAsksForEveryRow()
{
    // 3000 + 97000 gives the 100000 rows the question must name, far more than the pages ever
    // read.
    fill(97000);
    refreshAll();
    QCOMPARE(m_window->recordModel()->rowCount(), 100000);
    QTableView* list = m_window->recordList();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    // Made after refreshAll(), so it counts only refreshes that follow the delete. Exactly one is
    // expected for the whole batch.
    QSignalSpy refreshes(&m_fx->browser(), &RecordBrowser::refreshFinished);
    // The answer is queued first, because the question is asked while the button is being
    // triggered.
    m_prompts.script.queueAnswer(true);
    m_window->triggerToolbarButton(MainWindow::DeleteButton);
    QCOMPARE(m_prompts.script.messages(), QStringList{QStringLiteral("您确定要删除选择好的这100000个信息吗？")});
    // The deletes run on a worker; the window keeps answering meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(refreshes.count(), 1, 120000);
    waitIdle();
    QCOMPARE(m_data->count(), 0);
    QCOMPARE(m_window->recordModel()->rowCount(), 0);
    QCOMPARE(m_window->rightStatus()->text(), QStringLiteral("欢迎使用《Tarsin招聘系统》"));
}

void TestRecordListModel::deleteTakesIdsBeforeTheQuestion()
{
    QTableView* list = m_window->recordList();
    RecordListModel* model = m_window->recordModel();
    // Row 1 is id 2999 at this point.
    const qint64 chosen = model->idAt(1);
    list->selectionModel()->select(model->index(1, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // While the question is open, new records land at the top and the list is refreshed.
    m_prompts.onQuestion = [this] {
        // Adds ids 3001 to 3005. After the refresh row 1 holds id 3004, which a delete by row
        // number would take by mistake.
        fill(5);
        refreshAll();
    };
    m_prompts.script.queueAnswer(true);
    m_window->triggerToolbarButton(MainWindow::DeleteButton);
    // 3000 + 5 - 1 = 3004 records are left. That this equals the id checked below is chance.
    QTRY_VERIFY_WITH_TIMEOUT(m_data->count() == 3004, 20000);
    waitIdle();
    // The record chosen is gone, not the one now in its row.
    QCOMPARE(m_data->count(QStringLiteral("id = ?"), {chosen}), 0);
    QCOMPARE(m_data->count(QStringLiteral("id = ?"), {3004}), 1);
}

void TestRecordListModel::exportOfSelectedRowsSpreadOverPages()
{
    QTableView* list = m_window->recordList();
    RecordListModel* model = m_window->recordModel();
    const QList<int> rows = {2900, 5, 700, RecordPages::pageRows};
    for (const int row : rows)
        list->selectionModel()->select(model->index(row, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("选中.csv"));
    m_prompts.script.queueFileName(path);
    QSignalSpy finished(&m_fx->workbench().exportCommands(), &ExportCommands::selectionExportFinished);
    m_window->exportSelectionAction()->trigger();
    QVERIFY(finished.wait(20000));
    QCOMPARE(m_prompts.script.shown().constLast().text, QStringLiteral("导出文档成功！"));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = Gbk::decode(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1 + rows.size());
    // In list order, whatever order the rows were selected in.
    QList<int> ordered = rows;
    std::sort(ordered.begin(), ordered.end());
    for (int i = 0; i < ordered.size(); ++i) {
        const qint64 id = model->idAt(ordered[i]);
        const QStringList fields = lines[i + 1].split(u',');
        QCOMPARE(fields.value(5), m_data->value(id, "yps"));
        QCOMPARE(fields.value(9), m_data->value(id, "bs"));
    }
}

void TestRecordListModel::lastOfSevenQuickCommandsWins()
{
    fill(40000);
    QSignalSpy finished(&m_fx->browser(), &RecordBrowser::refreshFinished);
    QHeaderView* header = m_window->recordList()->horizontalHeader();
    // Seven commands follow with no wait between them: two status views, two header clicks, two
    // field searches and a date search. Changing the boxes alone is not counted as a command.
    m_window->statusAction(MainWindow::NotArrived)->trigger();
    header->sectionClicked(2);
    m_window->fieldBox()->setCurrentText(QStringLiteral("电话号码"));
    m_window->searchTextBox()->setText(QStringLiteral("t1"));
    QTest::mouseClick(m_window->fieldSearchButton(), Qt::LeftButton);
    m_window->statusAction(MainWindow::Arrived)->trigger();
    header->sectionClicked(6);
    QTest::mouseClick(m_window->dateSearchButton(), Qt::LeftButton);
    m_window->searchTextBox()->setText(QStringLiteral("p2"));
    m_window->fieldBox()->setCurrentText(QStringLiteral("应聘者"));
    QTest::mouseClick(m_window->fieldSearchButton(), Qt::LeftButton);
    waitIdle();

    // The last: applicants containing "p2", sorted by applicant descending.
    const QList<qint64> expected =
        engineIds(QStringLiteral("select * from main_qvzt_com where yps like '%p2%' order by yps desc"));
    const RecordListModel* model = m_window->recordModel();
    QCOMPARE(model->rowCount(), expected.size());
    // Texts p1 to p3000 exist twice after the second fill(), so yps has ties. Comparing row by row
    // also holds the list to the engine's order among equal texts.
    for (int row = 0; row < model->rowCount(); ++row)
        QCOMPARE(model->idAt(row), expected.at(row));
    QCOMPARE(m_window->leftStatus()->text(), QStringLiteral("根据应聘者，搜索：p2 的结果"));
    QVERIFY(m_window->rightStatus()->text().startsWith(QStringLiteral("当前共：%1人").arg(expected.size())));
    // Commands overtaken by a later one may or may not report an end, so the exact number is left
    // open.
    QCOMPARE(finished.count() >= 1, true);
    // An overtaken command must not show the user a message either.
    QVERIFY(m_prompts.script.shown().isEmpty());
}

void TestRecordListModel::damagedPagesReportedLikeAFailedStatement()
{
    QVERIFY(m_data->damageMiddlePages());
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("全部.csv"));
    m_prompts.script.queueFileName(path);
    m_window->exportViewAction()->trigger();
    waitIdle();
    QCOMPARE(m_prompts.script.messages(), QStringList{QStringLiteral("记录集没打开！")});
    // A failed export leaves no file behind, not even a partial one, and the list is emptied as
    // well.
    QVERIFY(!QFile::exists(path));
    QCOMPARE(m_window->recordModel()->rowCount(), 0);

    refreshAll();
    // Each failure is reported again, so the second one adds a second message. The extra
    // parentheses keep the comma in the list from splitting the macro's arguments.
    QCOMPARE(m_prompts.script.messages(),
             (QStringList{QStringLiteral("记录集没打开！"), QStringLiteral("记录集没打开！")}));
    QCOMPARE(m_window->recordModel()->rowCount(), 0);
}

// Through the statement that reads the cells, which cuts long values itself.
void TestRecordListModel::longValuesCutOnlyPastTheLimit()
{
    const int limit = RecordColumns::maxCellChars;
    const QString huge = QStringLiteral("第一行\r\n") + QString(10 * 1024 * 1024, u'长');
    const QString twoLines = QStringLiteral("上一行\r\n下一行");
    // Each of these characters takes two UTF-16 units, so the string is 2 * limit units long and
    // must still come through whole.
    const QString atLimit = QStringLiteral("😀").repeated(limit);  // characters, not UTF-16 units
    const QString overLimit = QString(limit + 1, u'多');
    const QString update = QStringLiteral("update main_qvzt_com set bs = ? where id = ?");
    // Ids 3000 down to 2997 become rows 0 to 3 after the refresh, in the order huge, two lines, at
    // the limit, over the limit.
    QVERIFY(m_data->db().execute(update, {huge, 3000}));
    QVERIFY(m_data->db().execute(update, {twoLines, 2999}));
    QVERIFY(m_data->db().execute(update, {atLimit, 2998}));
    QVERIFY(m_data->db().execute(update, {overLimit, 2997}));
    refreshAll();
    const RecordListModel* model = m_window->recordModel();
    QCOMPARE(model->idAt(0), 3000);
    QCOMPARE(model->idAt(3), 2997);
    const QString cell = model->cellText(0, RecordColumns::Bs);
    // The first limit characters plus one ellipsis (U+2026). All of them take a single UTF-16
    // unit, so size() equals the number of characters here.
    QCOMPARE(cell.size(), limit + 1);
    QVERIFY(huge.startsWith(cell.chopped(1)));
    QVERIFY(cell.endsWith(QChar(0x2026)));
    QCOMPARE(model->data(model->index(0, RecordColumns::Bs), Qt::ToolTipRole).toString(), cell);
    QCOMPARE(model->cellText(1, RecordColumns::Bs), twoLines);
    QVERIFY(model->cellText(2, RecordColumns::Bs) == atLimit);
    QVERIFY(model->cellText(3, RecordColumns::Bs) == QString(limit, u'多') + QChar(0x2026));
    // Painting the long and the two-line cells must work too, not only reading them.
    m_window->recordList()->viewport()->repaint();

    // The editor still shows the whole text.
    m_window->recordList()->selectionModel()->select(model->index(0, 1),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QString shown;
    // Set up before the button is triggered, because the modal editor holds up the caller while it
    // is open.
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        shown = editor->findChild<QPlainTextEdit*>(QStringLiteral("编辑框3"))->toPlainText();
    });
    m_window->triggerToolbarButton(MainWindow::ChangeButton);
    QTRY_VERIFY(!shown.isEmpty());
    // The text box keeps a line break as LF; the editor saves it as CR LF again.
    const QString asShown = QString(huge).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(shown.size(), asShown.size());
    QVERIFY(shown == asShown);
}

// The window needs a QApplication, which QTEST_MAIN creates. The .moc file is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestRecordListModel)
#include "tst_RecordListModel.moc"
