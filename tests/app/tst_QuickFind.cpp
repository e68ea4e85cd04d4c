#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include "ModalWindow.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordListModel.h"
#include "editing/RecordEditor.h"
#include "finding/QuickFindWindow.h"

// Quick find as the user meets it: Ctrl+K from the window, typing, and a
// chosen result selected in the list or opened in the editor.
class tst_QuickFind : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void opensFromTheMenuAndTheShortcut();
    void answersAsTheUserTypes();
    void returnSelectsAListedRecord();
    void returnOpensARecordTheViewDoesNotList();
    void namesForScreenReaders();

private:
    QuickFindWindow* openByShortcut();
    std::unique_ptr<WindowFixture> m_program;
};

void tst_QuickFind::init()
{
    m_program = std::make_unique<WindowFixture>();
    TestDatabase& data = m_program->data();
    data.add("2024-03-01", "张三", "13800138000", QStringLiteral("是"));
    data.add("2024-03-02", "单田芳", "13900139000");
    data.add("2024-03-03", "李四", "13700137000", QStringLiteral("是"));
    QVERIFY(m_program->open());
    QVERIFY(m_program->waitIdle());
}

void tst_QuickFind::cleanup()
{
    m_program.reset();
}

QuickFindWindow* tst_QuickFind::openByShortcut()
{
    MainWindow& window = m_program->window();
    window.activateWindow();
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    QuickFindWindow* found = m_program->workbench().quickFind().window();
    QuickFindIndex& index = m_program->workbench().quickFind().index();
    if (found && index.isStarted())
        index.waitForWorker();
    return found && index.isReady() ? found : nullptr;
}

void tst_QuickFind::opensFromTheMenuAndTheShortcut()
{
    QAction* entry = m_program->window().quickFindAction();
    QCOMPARE(entry->text(), QStringLiteral("快速查找"));
    QCOMPARE(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
    // Not built before it is asked for: a run that never uses it pays nothing.
    QVERIFY(!m_program->workbench().quickFind().index().isStarted());
    QuickFindWindow* findWindow = openByShortcut();
    QVERIFY(findWindow);
    QTRY_VERIFY(findWindow->isVisible());
    QCOMPARE(findWindow->windowTitle(), QStringLiteral("快速查找"));
}

void tst_QuickFind::answersAsTheUserTypes()
{
    QuickFindWindow* findWindow = openByShortcut();
    QVERIFY(findWindow);
    QTest::keyClicks(findWindow->queryBox(), "dtf");
    QTRY_COMPARE(findWindow->results()->rowCount(), 1);
    QCOMPARE(findWindow->results()->index(0, 3).data().toString(), QStringLiteral("单田芳"));
    QCOMPARE(findWindow->statusLabel()->text(), QStringLiteral("找到1个"));

    // What is shown answers the last text, not an earlier keystroke.
    findWindow->queryBox()->clear();
    QTest::keyClicks(findWindow->queryBox(), "137001");
    QTRY_COMPARE(findWindow->results()->index(0, 3).data().toString(), QStringLiteral("李四"));
    QTest::keyClicks(findWindow->queryBox(), "9");
    QTRY_COMPARE(findWindow->statusLabel()->text(), QStringLiteral("没有找到"));
    QCOMPARE(findWindow->results()->rowCount(), 0);
}

void tst_QuickFind::returnSelectsAListedRecord()
{
    QuickFindWindow* findWindow = openByShortcut();
    QVERIFY(findWindow);
    QTest::keyClicks(findWindow->queryBox(), "zs");
    QTRY_COMPARE(findWindow->results()->rowCount(), 1);
    QPointer<QTimer> watch = whenModal<RecordEditor>([](RecordEditor*) { QFAIL("no editor for a listed record"); });
    QTest::keyClick(findWindow->queryBox(), Qt::Key_Return);
    MainWindow& window = m_program->window();
    const QModelIndexList selected = window.recordList()->selectionModel()->selectedRows(1);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(window.recordModel()->cellText(selected.first().row(), 6), QStringLiteral("张三"));
    delete watch;
}

void tst_QuickFind::returnOpensARecordTheViewDoesNotList()
{
    // Only the arrived are listed; 单田芳 is not among them.
    m_program->window().statusAction(MainWindow::Arrived)->trigger();
    QVERIFY(m_program->waitIdle());
    QCOMPARE(m_program->window().recordModel()->rowCount(), 2);
    QuickFindWindow* findWindow = openByShortcut();
    QVERIFY(findWindow);
    QTest::keyClicks(findWindow->queryBox(), "shan");
    QTRY_COMPARE(findWindow->results()->rowCount(), 1);
    QString caption, applicant;
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        caption = editor->windowTitle();
        applicant = editor->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->text();
    });
    QTest::keyClick(findWindow->queryBox(), Qt::Key_Return);
    QTRY_COMPARE(caption, QStringLiteral("修改招聘信息"));
    QCOMPARE(applicant, QStringLiteral("单田芳"));
    // The view is the user's: still the arrived only.
    QVERIFY(m_program->waitIdle());
    QCOMPARE(m_program->window().recordModel()->rowCount(), 2);
}

void tst_QuickFind::namesForScreenReaders()
{
    QuickFindWindow* findWindow = openByShortcut();
    QVERIFY(findWindow);
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(findWindow->queryBox());
    QVERIFY(box);
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("快速查找"));
    QTest::keyClicks(findWindow->queryBox(), "z");
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("快速查找"));  // a stable name, not its text
    const auto labelled = box->relations(QAccessible::Label);
    QCOMPARE(labelled.size(), 1);
    QCOMPARE(labelled.first().first->text(QAccessible::Name), QStringLiteral("查找（姓名、拼音、首字母或电话号码）："));
}

QTEST_MAIN(tst_QuickFind)
#include "tst_QuickFind.moc"
