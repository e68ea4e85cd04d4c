/*
 * Sends key events to a main window opened on a small database and checks the effect: which window
 * opens, which prompt appears, which records remain, where the focus lands. A fixture holds window
 * and database, and scripted prompts take the place of the dialogs that would ask the user, so an
 * answer is queued before the key that needs it. What happens in a modal window is checked in a
 * callback registered before that window is opened, and the callback leaves its findings in local
 * variables. Work done in the background is waited for with the retrying QTRY checks.
 */
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "ModalWindow.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "editing/RecordEditor.h"
#include "editing/ValueListFiles.h"
#include "editing/ValueListWindow.h"
#include "stats/StatisticsDialog.h"
#include "common/Clock.h"

// Each keyboard shortcut pressed on the real main window and its child windows.
class TestShortcuts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void newRecord();
    void changeFromList_data();
    void changeFromList();
    void deleteSelected();
    void deleteKeyInSearchTextEditsText();
    void findFocusesSearchText();
    void backup();
    void printStatistics();
    void escapeClosesChildWindow_data();
    void escapeClosesChildWindow();
    void tabFollowsReadingOrder();

private:
    void waitIdle();
    // Shortcuts reach only the active window; a modal window opened from a timer
    // is not yet active on every platform.
    static bool activate(QWidget* window);
    // Makes these rows the whole selection, the first of them the current row, and gives the list
    // the keyboard focus. Without rows the selection is emptied.
    void focusList(const QList<int>& rows);
    // The widgets that Tab reaches from the first one, once round.
    static QList<QWidget*> tabChain(QWidget* first);
    static void verifyReadingOrder(QWidget* window, const QList<QWidget*>& chain);

    // Owns what m_data and m_window point to, so both pointers are good only while it lives.
    std::unique_ptr<WindowFixture> m_fx;
    TestDatabase* m_data = nullptr;  // m_fx's
    ScriptedPrompts m_prompts;
    MainWindow* m_window = nullptr;  // m_fx's, from open() on
};

void TestShortcuts::init()
{
    // The day after the newest record below, so that nothing read through Clock depends on the day
    // of the run.
    Clock::pin(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    m_fx = std::make_unique<WindowFixture>(m_prompts);
    m_data = &m_fx->data();
    QVERIFY(m_data->isValid());
    // Listed newest first: 赵六, 王五, 李四, 张三.
    m_data->add("2024-03-01", "甲公司", "小王", "张三", "13800001111", "老李", "是", "", "否");
    m_data->add("2024-03-02", "乙公司", "小李", "李四", "13900002222", "老赵", "否", "", "是");
    m_data->add("2024-03-03", "甲公司", "小王", "王五", "13700003333", "老李", "否", "", "否");
    m_data->add("2024-03-04", "丙公司", "小张", "赵六", "13600004444", "老钱", "是", "备注", "是");
    QVERIFY(m_fx->open());
    m_window = &m_fx->window();
    // The window has to be active before a test presses a key, and idle before a test relies on
    // row numbers.
    QVERIFY(activate(m_window));
    waitIdle();
}

void TestShortcuts::cleanup()
{
    // The fixture goes first because it was given m_prompts and owns the objects behind the two
    // pointers cleared next.
    m_fx.reset();
    m_window = nullptr;
    m_data = nullptr;
    m_prompts.reset();
    Clock::unpin();
}

void TestShortcuts::waitIdle()
{
    QVERIFY(m_fx->waitIdle());
}

bool TestShortcuts::activate(QWidget* window)
{
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

void TestShortcuts::focusList(const QList<int>& rows)
{
    QTableView* list = m_window->recordList();
    list->clearSelection();
    // Column 1 only names a cell of the row; the Rows flag widens each selection to the whole row,
    // and Select adds it to those already chosen.
    for (int row : rows)
        list->selectionModel()->select(list->model()->index(row, 1),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate moves the current row without touching the selection just made: with {0, 2} both
    // rows stay selected and row 0 is current.
    if (!rows.isEmpty())
        list->selectionModel()->setCurrentIndex(list->model()->index(rows.first(), 1), QItemSelectionModel::NoUpdate);
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
}

void TestShortcuts::newRecord()
{
    // The key is pressed while a text input has the focus, which shows that the shortcut does not
    // depend on the list having it.
    m_window->searchTextBox()->setFocus();
    QString caption;
    whenModal<RecordEditor>([&](RecordEditor* editor) { caption = editor->windowTitle(); });
    QTest::keyClick(m_window, Qt::Key_N, Qt::ControlModifier);
    // The editor opens once its value lists are read, on a worker.
    QTRY_COMPARE(caption, QStringLiteral("新建招聘信息"));
}

void TestShortcuts::changeFromList_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("F2") << int(Qt::Key_F2);
    QTest::newRow("Enter") << int(Qt::Key_Return);
    // Qt reports the keypad's Enter as a key of its own, so a shortcut tied to Return alone would
    // miss it.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
}

void TestShortcuts::changeFromList()
{
    QFETCH(int, key);
    // Counted from 0 in the newest-first list, row 1 is 王五, the applicant expected in the editor.
    focusList({1});
    QString caption;
    QString applicant;
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        caption = editor->windowTitle();
        applicant = editor->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->text();
    });
    QTest::keyClick(m_window->recordList(), Qt::Key(key));
    QTRY_COMPARE(caption, QStringLiteral("修改招聘信息"));
    QCOMPARE(applicant, QStringLiteral("王五"));
}

void TestShortcuts::deleteSelected()
{
    // Rows 0 and 2 are 赵六 and 李四. They are not neighbours, so deleting a continuous range instead
    // of the selection would be noticed.
    focusList({0, 2});
    m_prompts.queueAnswer(true);
    QTest::keyClick(m_window->recordList(), Qt::Key_Delete);
    // Compared without retrying: the question has been asked by the time the key click returns,
    // while the deletion itself is waited for.
    QCOMPARE(m_prompts.messages(), QStringList{"您确定要删除选择好的这2个信息吗？"});
    QTRY_COMPARE(m_data->count(), 2);
    // Two records left could still be the wrong two, so the selected applicants are looked up by
    // name.
    QCOMPARE(m_data->count("yps in (?, ?)", {"赵六", "李四"}), 0);
}

void TestShortcuts::deleteKeyInSearchTextEditsText()
{
    // A selected record gives the Delete key something to delete, should it reach the list's
    // command instead of the text.
    focusList({0});
    QLineEdit* search = m_window->searchTextBox();
    search->setFocus();
    QTRY_VERIFY(search->hasFocus());
    search->setText(QStringLiteral("abc"));
    // setText leaves the cursor at the end, where Delete has nothing to remove. From position 0 it
    // removes the "a", and "bc" remains.
    search->setCursorPosition(0);
    QTest::keyClick(search, Qt::Key_Delete);
    QCOMPARE(search->text(), QStringLiteral("bc"));
    QVERIFY(m_prompts.shown().isEmpty());
    QCOMPARE(m_data->count(), 4);
}

void TestShortcuts::findFocusesSearchText()
{
    // There must be text in the box beforehand, or the check of the selected text below could not
    // tell selecting all of it from merely taking the focus.
    m_window->searchTextBox()->setText(QStringLiteral("张"));
    focusList({0});
    QTest::keyClick(m_window->recordList(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(m_window->searchTextBox()->hasFocus());
    // Typing replaces the old search text.
    QCOMPARE(m_window->searchTextBox()->selectedText(), QStringLiteral("张"));
}

void TestShortcuts::backup()
{
    const QString target = m_data->programDir() + QStringLiteral("/copy.qvzt");
    m_prompts.queueFileName(target);
    focusList({0});
    QTest::keyClick(m_window, Qt::Key_B, Qt::ControlModifier);
    // The copy runs on a worker; its message follows.
    QTRY_COMPARE(m_prompts.shown().size(), qsizetype(2));
    QCOMPARE(m_prompts.shown().first().kind, ScriptedPrompts::Kind::ChooseFile);
    QCOMPARE(m_prompts.shown().first().title, QStringLiteral("备份为"));
    // QFileInfo gives size 0 for a file that does not exist, so this covers both a missing and an
    // empty copy. Each retry builds a new QFileInfo and so reads the size afresh.
    QTRY_VERIFY(QFileInfo(target).size() > 0);
}

void TestShortcuts::printStatistics()
{
    bool asked = false;
    whenModal<StatisticsDialog>([&](StatisticsDialog* dialog) {
        // The key is pressed only after the count has ended and the dialog is active.
        QTRY_VERIFY(!dialog->isCounting());
        QVERIFY(activate(dialog));
        m_prompts.queuePrint(false);
        QTest::keyClick(dialog, Qt::Key_P, Qt::ControlModifier);
        for (const ScriptedPrompts::Shown& shown : m_prompts.shown())
            asked = asked || shown.kind == ScriptedPrompts::Kind::ChoosePrinter;
    });
    m_window->triggerToolbarButton(MainWindow::ChartButton);
    // Checked directly after the trigger, so the dialog must have run by the time it returns. If
    // the callback never ran or left early at a failed check, the flag is still false and the test
    // fails here too.
    QVERIFY(asked);
}

void TestShortcuts::escapeClosesChildWindow_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("editor") << "editor";
    QTest::newRow("statistics") << "statistics";
    QTest::newRow("value list") << "value list";
}

void TestShortcuts::escapeClosesChildWindow()
{
    QFETCH(QString, window);
    bool closed = false;
    // Takes the common base QDialog, so one callback serves all three windows. A window that
    // cannot be activated leaves closed at false.
    auto pressEscape = [&](QDialog* dialog) {
        QVERIFY(activate(dialog));
        QTest::keyClick(dialog, Qt::Key_Escape);
        closed = !dialog->isVisible();
    };
    if (window == QLatin1String("editor")) {
        whenModal<RecordEditor>(pressEscape);
        m_window->triggerToolbarButton(MainWindow::AddButton);
    } else if (window == QLatin1String("statistics")) {
        whenModal<StatisticsDialog>(pressEscape);
        m_window->triggerToolbarButton(MainWindow::ChartButton);
    } else {
        // This window is built here instead of through the main window and is shown without a
        // modal loop, so the callback is called directly. The files object is declared first and
        // so outlives the window using it.
        ValueListFiles lists(m_data->programDir());
        ValueListWindow list(QStringLiteral("主体"), lists, m_prompts, m_window);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        pressEscape(&list);
    }
    // Retried because the editor opens only after its value lists are read, which can be after the
    // trigger has returned.
    QTRY_VERIFY(closed);
}

QList<QWidget*> TestShortcuts::tabChain(QWidget* first)
{
    QList<QWidget*> chain;
    first->setFocus(Qt::TabFocusReason);
    QWidget* current = QApplication::focusWidget();
    // Ends when the focus comes back to a widget already listed, when nothing has the focus, or at
    // 50 widgets. A widget that keeps the focus through five presses is found in the list on the
    // next pass and ends the walk as well.
    while (current && !chain.contains(current) && chain.size() < 50) {
        chain.append(current);
        // A date input takes Tab from one part of the date to the next before it
        // lets the focus go on.
        for (int press = 0; press < 5 && QApplication::focusWidget() == current; ++press)
            QTest::keyClick(current, Qt::Key_Tab);
        current = QApplication::focusWidget();
    }
    return chain;
}

void TestShortcuts::verifyReadingOrder(QWidget* window, const QList<QWidget*>& chain)
{
    // Reading order: rows from top to bottom, each row from left to right; two
    // inputs whose heights overlap stand in one row (a tall button beside two
    // check boxes comes after both).
    for (QWidget* widget : chain)
        QVERIFY2(window->isAncestorOf(widget),
                 qPrintable(widget->objectName() + QStringLiteral(" outside the window")));
    // Compares each widget with the one before it; a chain of fewer than two widgets passes, which
    // is why the callers also check the chain's length.
    for (int i = 1; i < chain.size(); ++i) {
        // Positions are mapped to the window because widgets in different containers have
        // different origins.
        const QRect before(chain[i - 1]->mapTo(window, QPoint(0, 0)), chain[i - 1]->size());
        const QRect after(chain[i]->mapTo(window, QPoint(0, 0)), chain[i]->size());
        // With heights 100 to 123 and 110 to 133 the ranges overlap, so x decides. A widget
        // starting at 124 is in a later row, and y decides.
        const bool sameRow = before.top() <= after.bottom() && after.top() <= before.bottom();
        const bool inOrder = sameRow ? after.x() > before.x() : after.y() > before.y();
        if (!inOrder)
            QFAIL(qPrintable(QStringLiteral("%1 at (%2,%3) comes after %4 at (%5,%6)")
                                 .arg(chain[i]->objectName())
                                 .arg(after.x())
                                 .arg(after.y())
                                 .arg(chain[i - 1]->objectName())
                                 .arg(before.x())
                                 .arg(before.y())));
    }
}

void TestShortcuts::tabFollowsReadingOrder()
{
    const QList<QWidget*> main = tabChain(m_window->fieldBox());
    const QList<QWidget*> expected{m_window->fieldBox(),       m_window->searchTextBox(), m_window->fieldSearchButton(),
                                   m_window->fromDatePicker(), m_window->toDatePicker(),  m_window->dateSearchButton(),
                                   m_window->recordList()};
    // The main window is held to an exact list of widgets; the dialogs below are checked by
    // position and number.
    QCOMPARE(main, expected);

    QList<QWidget*> editorChain;
    // Serves only as a sign that the callback has run; the editor may be gone when it is tested,
    // so it must not be dereferenced there.
    QWidget* editorWindow = nullptr;
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        editorWindow = editor;
        QVERIFY(activate(editor));
        editorChain = tabChain(editor->findChild<QDateEdit*>(QStringLiteral("日期框1")));
        verifyReadingOrder(editor, editorChain);
    });
    m_window->triggerToolbarButton(MainWindow::AddButton);
    QTRY_VERIFY(editorWindow);
    // Date, three lists with their buttons, applicant, telephone, remark, two check boxes, save.
    QCOMPARE(editorChain.size(), qsizetype(13));

    QList<QWidget*> statisticsChain;
    whenModal<StatisticsDialog>([&](StatisticsDialog* dialog) {
        QTRY_VERIFY(!dialog->isCounting());
        QVERIFY(activate(dialog));
        statisticsChain = tabChain(dialog->findChild<QComboBox*>(QStringLiteral("yearBox")));
        verifyReadingOrder(dialog, statisticsChain);
    });
    m_window->triggerToolbarButton(MainWindow::ChartButton);
    // The eight designed inputs and the people button beside the range row.
    QCOMPARE(statisticsChain.size(), qsizetype(9));
}

QTEST_MAIN(TestShortcuts)
#include "tst_Shortcuts.moc"
