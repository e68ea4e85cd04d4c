/*
 * Runs four data-driven checks over the nine combo boxes of four windows, the main window and
 * three dialogs. Each _data function calls addBoxRows(), which declares the columns window, box
 * and label, and each test then lets openBox() fetch those columns, open the row's window and hand
 * back the box. The tests change the entry by program, by key or in the open list, and compare
 * what the accessibility interface reports with the box's own text. init() and cleanup() build and
 * drop the whole window fixture around each row, so no row sees the state left by another.
 */
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include "Accessibility.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "editing/EditorInput.h"
#include "editing/RecordEditor.h"
#include "editing/ValueListSource.h"
#include "stats/EffectivenessDialog.h"
#include "stats/StatisticsDialog.h"

// Every drop-down list of the program, read as a screen reader reads it on Linux:
// named after its current entry, labelled by its label, the current entry the
// selected item of its list.
class TestDropDownAccessibility : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void namedAfterTheEntryChosenByProgram_data();
    void namedAfterTheEntryChosenByProgram();
    void namedAfterTheEntryChosenByKeyboard_data();
    void namedAfterTheEntryChosenByKeyboard();
    void choiceInTheOpenList_data();
    void choiceInTheOpenList();
    void labelledByItsLabel_data();
    void labelledByItsLabel();

private:
    static void addBoxRows(bool withWaysThroughTheList = false);
    // Gives null when the dialog does not become active in time or holds no combo box of the row's
    // name, so each caller verifies the pointer first.
    QComboBox* openBox();

    // Owns the database and the main window that m_data and m_main point into, so cleanup() clears
    // those two together with it.
    std::unique_ptr<WindowFixture> m_fx;
    TestDatabase* m_data = nullptr;  // m_fx's
    ScriptedPrompts m_prompts;
    MainWindow* m_main = nullptr;  // m_fx's, from open() on
    // Stays null in the rows for the main window. A QPointer also turns null when the dialog is
    // destroyed elsewhere, and the delete in cleanup() then does nothing.
    QPointer<QDialog> m_dialog;
};

namespace {

// The editor's three lists, each with entries of its own.
class FixedLists final : public ValueListSource {
public:
    QString read(const QString& listName, ReadState* state) override
    {
        // The caller may leave out the state, so it is written only when given.
        if (state)
            *state = ReadState::Read;
        // Three lines, each starting with the list's own name: a list named 主体 would give 主体甲, 主体乙
        // and 主体丙. Entries of different lists therefore never share a text, and a box filled from
        // the wrong list can be told apart.
        return listName + QStringLiteral("甲\r\n") + listName + QStringLiteral("乙\r\n") + listName +
               QStringLiteral("丙");
    }
    bool write(const QString&, QStringView) override { return false; }
};

// Has static storage, so it outlives each editor that is given it.
FixedLists fixedLists;

}  // namespace

// Qt Test calls this before each data row, and a failed check here keeps the row's test function
// from running.
void TestDropDownAccessibility::init()
{
    m_fx = std::make_unique<WindowFixture>(m_prompts);
    m_data = &m_fx->data();
    QVERIFY(m_data->isValid());
    m_data->add(QStringLiteral("2024-03-05"), QStringLiteral("张三"));
    QVERIFY(m_fx->open());
    m_main = &m_fx->window();
    QVERIFY(m_fx->waitIdle());
    // Key events and focus depend on the active window, so no test starts before Qt itself counts
    // the main window as active.
    QVERIFY(QTest::qWaitFor([this] { return QApplication::activeWindow() == m_main; }));
}

void TestDropDownAccessibility::cleanup()
{
    // The dialog goes before the fixture, because it is a child of the fixture's window and was
    // built with the fixture's database.
    delete m_dialog;
    m_fx.reset();
    m_main = nullptr;
    m_data = nullptr;
    m_prompts.reset();
}

// Without the flag there is one row for each box, nine in all. With it each box is crossed with
// the three ways, which makes 27 rows.
void TestDropDownAccessibility::addBoxRows(bool withWaysThroughTheList)
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("label");
    // Qt Test wants a value for each declared column in each row, so these three exist only when
    // the rows below fill them.
    if (withWaysThroughTheList) {
        QTest::addColumn<bool>("byReader");  // else opened from the keyboard on the box
        QTest::addColumn<int>("lastKey");     // after one Down in the open list
        QTest::addColumn<int>("chosen");
    }

    struct Box {
        const char* row;
        const char* window;
        const char* box;
        const char* label;
    };
    // The box column is the object name that openBox() searches for in a dialog. For the main
    // window it is not used, as fieldBox() gives the box directly.
    const Box boxes[] = {
        {"search field", "main", "fieldBox", "根据"},
        {"statistics year", "statistics", "yearBox", "查看"},
        {"statistics month measure", "statistics", "measureBox", "年每个月的"},
        {"statistics range measure", "statistics", "rangeMeasureBox", "的"},
        {"effectiveness grouping", "effectiveness", "groupingBox", "按"},
        {"effectiveness chart rate", "effectiveness", "rateBox", "图表"},
        {"editor 主体", "editor", "组合框1", "主体："},
        {"editor 邀约者", "editor", "组合框2", "邀约者："},
        {"editor 面试人", "editor", "组合框3", "面试人："},
    };
    struct Way {
        const char* row;
        bool byReader;
        int lastKey;
        int chosen;
    };
    // The test starts at entry 0 and presses Down once, so entry 1 is highlighted: Return takes it
    // and 1 is expected, Escape drops it and 0 must remain.
    const Way ways[] = {
        {"keyboard, Return", false, Qt::Key_Return, 1},
        {"reader, Return", true, Qt::Key_Return, 1},
        {"reader, Escape", true, Qt::Key_Escape, 0},
    };
    for (const Box& box : boxes) {
        const QString window = QString::fromUtf8(box.window);
        const QString name = QString::fromUtf8(box.box);
        const QString label = QString::fromUtf8(box.label);
        if (!withWaysThroughTheList) {
            QTest::newRow(box.row) << window << name << label;
            continue;
        }
        for (const Way& way : ways)
            QTest::addRow("%s, %s", box.row, way.row)
                << window << name << label << way.byReader << way.lastKey << way.chosen;
    }
}

// The row's box in its window, shown over the main window and active.
QComboBox* TestDropDownAccessibility::openBox()
{
    QFETCH(QString, window);
    QFETCH(QString, box);
    if (window == QLatin1String("main"))
        return m_main->fieldBox();
    if (window == QLatin1String("statistics"))
        m_dialog = new StatisticsDialog(m_data->db(), m_prompts, m_main);
    else if (window == QLatin1String("effectiveness"))
        m_dialog = new EffectivenessDialog(m_data->db(), m_prompts, m_main);
    else
        m_dialog = new RecordEditor(m_data->db(), m_prompts, fixedLists, EditorInput{EditorMode::Add, {}}, {}, m_main);
    // Modal over the main window, as the program opens it.
    m_dialog->setWindowModality(Qt::ApplicationModal);
    // show() returns at once, where exec() would hold the test in the dialog's own event loop. The
    // modality is set beforehand because Qt ignores a change of it while the window is visible.
    m_dialog->show();
    // Active for the widgets too, not only for the window system.
    if (!QTest::qWaitFor([this] { return QApplication::activeWindow() == m_dialog; }))
        return nullptr;
    return m_dialog->findChild<QComboBox*>(box);
}

void TestDropDownAccessibility::namedAfterTheEntryChosenByProgram_data()
{
    addBoxRows();
}

void TestDropDownAccessibility::namedAfterTheEntryChosenByProgram()
{
    QComboBox* box = openBox();
    QVERIFY(box);
    QVERIFY(box->count() >= 2);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::ComboBox);
    // Last entry first: the box may start on the first.
    for (int entry = box->count() - 1; entry >= 0; --entry) {
        // With three entries the order is 2, 1, 0. Each step must be a real change of entry for
        // the name, the value and the selected item to follow, hence the minimum of two entries
        // above.
        box->setCurrentIndex(entry);
        const QString text = box->itemText(entry);
        QCOMPARE(accessible->text(QAccessible::Name), text);
        QCOMPARE(accessible->text(QAccessible::Value), text);
        QCOMPARE(selectedEntries(box), QStringList{text});
    }
    // Index -1 means no current entry: the name has to become empty and the list must not keep its
    // last selection.
    box->setCurrentIndex(-1);
    QCOMPARE(accessible->text(QAccessible::Name), QString());
    QCOMPARE(selectedEntries(box), QStringList());
}

void TestDropDownAccessibility::namedAfterTheEntryChosenByKeyboard_data()
{
    addBoxRows();
}

void TestDropDownAccessibility::namedAfterTheEntryChosenByKeyboard()
{
    QComboBox* box = openBox();
    QVERIFY(box);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
    QVERIFY(accessible);
    // A known start makes the results fixed: Down on the closed box gives entry 1, Up gives entry
    // 0 again.
    box->setCurrentIndex(0);
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    // Sent to whichever widget holds the focus, as a typed key would be, not to the box by name.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(box->currentIndex(), 1);
    QCOMPARE(accessible->text(QAccessible::Name), box->itemText(1));
    QCOMPARE(selectedEntries(box), QStringList{box->itemText(1)});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(accessible->text(QAccessible::Name), box->itemText(0));
    QCOMPARE(selectedEntries(box), QStringList{box->itemText(0)});
}

void TestDropDownAccessibility::choiceInTheOpenList_data()
{
    addBoxRows(true);
}

// The list opened from the keyboard, or through the box's action as a screen reader
// opens it, one entry down, then Return or Escape. The key does that and nothing
// else: no default button, no shortcut of the control that had the focus.
void TestDropDownAccessibility::choiceInTheOpenList()
{
    QFETCH(bool, byReader);
    QFETCH(int, lastKey);
    QFETCH(int, chosen);
    QComboBox* box = openBox();
    QVERIFY(box);
    // The spies are set on each push button of the box's window before the list opens, so a click
    // caused by any later key is counted.
    const QList<QPushButton*> buttons = box->window()->findChildren<QPushButton*>();
    QList<QSharedPointer<QSignalSpy>> clicks;
    for (QPushButton* button : buttons)
        clicks.append(QSharedPointer<QSignalSpy>::create(button, &QPushButton::clicked));
    // Watches the main window even in the dialog rows, since a key leaking out of the list could
    // also reach its toolbar.
    QSignalSpy toolbar(m_main, &MainWindow::toolbarButtonClicked);
    box->setCurrentIndex(0);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
    QVERIFY(accessible && accessible->actionInterface());
    if (byReader) {
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else {
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
    }
    QTRY_VERIFY(box->view()->isVisible());
    // The open list is a window of its own. Keys sent to its QWindow leave it to Qt to pick the
    // receiving widget, so a wrongly routed Return or Escape would show.
    QWindow* list = box->view()->window()->windowHandle();
    QVERIFY(list);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key(lastKey));
    QTRY_VERIFY(!box->view()->isVisible());

    QCOMPARE(box->currentIndex(), chosen);
    QCOMPARE(accessible->text(QAccessible::Name), box->itemText(chosen));
    QCOMPARE(selectedEntries(box), QStringList{box->itemText(chosen)});
    // Escape may close only the list. Had it reached the dialog too, the dialog would be gone
    // here.
    QVERIFY(box->window()->isVisible());
    for (int b = 0; b < buttons.size(); ++b)
        QVERIFY2(clicks[b]->isEmpty(), qPrintable(buttons[b]->text()));
    QCOMPARE(toolbar.count(), 0);
    // Holds in the reader rows too, where the test itself never calls setFocus().
    QVERIFY(box->hasFocus());
}

void TestDropDownAccessibility::labelledByItsLabel_data()
{
    addBoxRows();
}

void TestDropDownAccessibility::labelledByItsLabel()
{
    QFETCH(QString, label);
    QComboBox* box = openBox();
    QVERIFY(box);
    // Exactly one label is wanted: with none the box would be read without its purpose, with two a
    // reader would get both texts.
    const QList<QObject*> labels = labelledBy(box);
    QCOMPARE(labels.size(), 1);
    auto* shown = qobject_cast<QLabel*>(labels.constFirst());
    QVERIFY(shown);
    QCOMPARE(shown->text(), label);
    QCOMPARE(accessibleName(shown), label);
}

QTEST_MAIN(TestDropDownAccessibility)
#include "tst_DropDownAccessibility.moc"
