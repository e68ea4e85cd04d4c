#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>

#include "Accessibility.h"
#include "ScriptedPrompts.h"
#include "WindowFixture.h"
#include "app/AppIcons.h"
#include "app/MainWindow.h"
#include "browser/RecordListModel.h"
#include "common/WindowFrame.h"
#include "store/DatabaseFile.h"
#include "store/DatabaseTuning.h"
#include "store/RecordStore.h"

class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void innerSizeForOuterSize_data();
    void innerSizeForOuterSize();
    void opensAtOuterDesignSize();
    void layoutFollowsWindowSize_data();
    void layoutFollowsWindowSize();
    void titleLabelReturnsWhenWidened();
    void recordListColumns_data();
    void recordListColumns();
    void toolbarShowsNineEntries();
    void themedIconsFillTheToolbarSize_data();
    void themedIconsFillTheToolbarSize();
    void toolbarButtonsShowNoTooltip_data();
    void toolbarButtonsShowNoTooltip();
    void searchFieldBoxNamedByItsEntry_data();
    void searchFieldBoxNamedByItsEntry();
    void returnInListOpenedByReaderOnlyChooses_data();
    void returnInListOpenedByReaderOnlyChooses();
    void toolbarDispatch_data();
    void toolbarDispatch();
    void dropDownButtonsPopTheirMenus_data();
    void dropDownButtonsPopTheirMenus();
    void trayTogglesWindow();
    void trayNeverHidesWithoutNotificationArea();
    void startCreatesAndOpensDatabase();
    void fatalOpenFailure();
    void firstListHoldsWhatAnotherProgramLogged();
    void everyInputHasAName();

private:
    // These three are made in init() and deleted in cleanup(); a test must not delete them itself.
    QTemporaryDir* m_dir = nullptr;
    RecordStore* m_db = nullptr;
    // Lives as long as the test object, so unlike the pointers it has to be emptied after each
    // run, or one test's prompts would count in the next.
    ScriptedPrompts m_prompts;
    MainWindow* m_window = nullptr;
};

void TestMainWindow::init()
{
    m_dir = new QTemporaryDir;
    // Made but not opened: tests that need a database hand it to a WindowFixture, which opens it.
    m_db = new RecordStore;
    // The window alone, without the workbench that gives its entries commands.
    m_window = new MainWindow;
}

void TestMainWindow::cleanup()
{
    // The folder goes last because the store may still have its file open in there. A
    // WindowFixture is a local of its test and is gone before this runs, so its reference to the
    // store never dangles.
    delete m_window;
    delete m_db;
    delete m_dir;
    m_prompts.reset();
}

void TestMainWindow::innerSizeForOuterSize_data()
{
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QSize>("inner");

    // The inner size is the outer one less both margins of each direction: here 1021 - 4 - 5 =
    // 1012 and 700 - 30 - 6 = 664. The last row would give 20 - 30 = -10 and 20 - 35 = -15, and
    // each is raised to 1.
    QTest::newRow("no frame") << QSize(1021, 700) << QMargins() << QSize(1021, 700);
    QTest::newRow("title bar and borders") << QSize(1021, 700) << QMargins(4, 30, 5, 6) << QSize(1012, 664);
    QTest::newRow("frame larger than the window") << QSize(20, 20) << QMargins(15, 30, 15, 5) << QSize(1, 1);
}

void TestMainWindow::innerSizeForOuterSize()
{
    QFETCH(QSize, outer);
    QFETCH(QMargins, frame);
    QFETCH(QSize, inner);
    QCOMPARE(WindowFrame::innerSize(outer, frame), inner);
}

void TestMainWindow::opensAtOuterDesignSize()
{
    m_window->show();
    // The frame is only known once shown; without one the check would hold trivially.
    QTRY_VERIFY(!WindowFrame::margins(m_window).isNull());
    // Retried, because the window system may settle the size some time after the window is shown.
    // The checks after it compare once and rely on this wait.
    QTRY_COMPARE(m_window->frameGeometry().size(), QSize(1021, 700));
    // Everything follows from the outer size: the list is 1021 - 19 by 700 - 148, the title starts
    // at 1021 - 320 = 701, and the left status takes 1021 - 750 = 271.
    QCOMPARE(m_window->recordList()->size(), QSize(1002, 552));
    QCOMPARE(m_window->recordList()->columnWidth(10), 217);
    QCOMPARE(m_window->titleLabel()->x(), 701);
    QCOMPARE(m_window->leftStatus()->width(), 271);
}

void TestMainWindow::layoutFollowsWindowSize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("listSize");
    QTest::addColumn<int>("remarkWidth");
    QTest::addColumn<bool>("titleShown");
    QTest::addColumn<int>("leftStatusWidth");

    // The rows follow fixed differences: list width - 19 and height - 148, remark width - 804,
    // left status width - 750. At 800 the remark gives -4, which the test compares as 0. The rows
    // 1000 and 999 pin the limit of the title: shown from 1000 up, hidden one pixel below.
    QTest::newRow("design size") << 1021 << 700 << QSize(1002, 552) << 217 << true << 271;
    QTest::newRow("800 wide hides the title") << 800 << 600 << QSize(781, 452) << -4 << false << 50;
    QTest::newRow("exactly 1000 shows the title") << 1000 << 700 << QSize(981, 552) << 196 << true << 250;
    QTest::newRow("999 hides the title") << 999 << 700 << QSize(980, 552) << 195 << false << 249;
    QTest::newRow("wide") << 1400 << 900 << QSize(1381, 752) << 596 << true << 650;
}

void TestMainWindow::layoutFollowsWindowSize()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QSize, listSize);
    QFETCH(int, remarkWidth);
    QFETCH(bool, titleShown);
    QFETCH(int, leftStatusWidth);

    m_window->show();
    // The margins must be known before resizing, since the outer size is reached by taking them
    // off the inner one.
    QTRY_VERIFY(!WindowFrame::margins(m_window).isNull());
    WindowFrame::resizeOuter(m_window, QSize(width, height));
    // The resize may arrive later through the event loop; measuring before the frame has the asked
    // size would read the old layout.
    QTRY_COMPARE(m_window->frameGeometry().size(), QSize(width, height));

    QCOMPARE(m_window->recordList()->size(), listSize);
    // The top left corner stays put at every size; only the list's right and bottom edges move.
    QCOMPARE(m_window->recordList()->pos(), QPoint(1, 96));
    // A window too narrow for the remark column collapses it.
    QCOMPARE(m_window->recordList()->columnWidth(10), qMax(0, remarkWidth));
    QCOMPARE(m_window->titleLabel()->isVisible(), titleShown);
    // A hidden title's position is not checked, only that it is hidden.
    if (titleShown)
        QCOMPARE(m_window->titleLabel()->x(), width - 320);
    QCOMPARE(m_window->leftStatus()->width(), leftStatusWidth);
    // The right status keeps its 750 pixels at every width, so the left one takes up the whole
    // change: at 800 it has 50 left.
    QCOMPARE(m_window->rightStatus()->width(), 750);
}

void TestMainWindow::titleLabelReturnsWhenWidened()
{
    m_window->show();
    QTRY_VERIFY(!WindowFrame::margins(m_window).isNull());
    WindowFrame::resizeOuter(m_window, QSize(900, 700));
    // Waiting for the title to be hidden makes sure the second resize starts from the hidden
    // state; without it the last checks could pass on a title that never went away.
    QTRY_VERIFY(!m_window->titleLabel()->isVisible());
    WindowFrame::resizeOuter(m_window, QSize(1100, 700));
    QTRY_VERIFY(m_window->titleLabel()->isVisible());
    // Left edge at 1100 - 320 = 780. The label must come back at the place for the new width, not
    // where it was before hiding.
    QCOMPARE(m_window->titleLabel()->geometry(), QRect(780, 26, 280, 40));
}

void TestMainWindow::recordListColumns_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("centred");

    // The width 0 here is not compared: column 0 is checked for being hidden instead.
    QTest::newRow("id hidden") << 0 << "id" << 0 << false;
    QTest::newRow("month") << 1 << "月份" << 60 << true;
    QTest::newRow("date") << 2 << "日期" << 80 << true;
    QTest::newRow("weekday") << 3 << "星期" << 70 << true;
    QTest::newRow("entity") << 4 << "主体" << 100 << true;
    QTest::newRow("inviter") << 5 << "邀约者" << 70 << true;
    QTest::newRow("applicant") << 6 << "应聘者" << 80 << true;
    QTest::newRow("telephone") << 7 << "电话号码" << 100 << true;
    QTest::newRow("interviewer") << 8 << "面试人" << 80 << true;
    QTest::newRow("arrived") << 9 << "是否到岗" << 60 << true;
    // The remark takes what the other columns leave. Those shown add up to 760, and 760 + 217 =
    // 977 of the list's 1002 pixels, which leaves 25 over.
    QTest::newRow("remark fitted to the window") << 10 << "备注（未到岗原因）" << 217 << false;
    QTest::newRow("tracked") << 11 << "录用跟踪" << 60 << true;
}

void TestMainWindow::recordListColumns()
{
    QFETCH(int, column);
    QFETCH(QString, title);
    QFETCH(int, width);
    QFETCH(bool, centred);

    // The window is never shown in this test, so titles and widths must already be right after
    // construction.
    QTableView* list = m_window->recordList();
    QCOMPARE(list->model()->columnCount(), 12);
    QCOMPARE(list->model()->headerData(column, Qt::Horizontal).toString(), title);
    if (column == 0)
        QVERIFY(list->isColumnHidden(0));
    else
        QCOMPARE(list->columnWidth(column), width);
    // The alignment comes as a number of combined flags, so only the horizontal centre bit is
    // tested. A header without an alignment gives 0 and counts as not centred.
    const int alignment = list->model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
    QCOMPARE(bool(alignment & Qt::AlignHCenter), centred);
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
}

void TestMainWindow::toolbarShowsNineEntries()
{
    const QList<QAction*> actions = m_window->toolBar()->actions();
    QCOMPARE(actions.size(), 9);
    // An empty caption stands for a separator. Separators take up an index too, so positions 2 and
    // 5 are no buttons and the last button is number 8. The other toolbar tests use the same
    // numbering.
    const QStringList captions = {"添加新招聘", "修改招聘信息", "",         "占比图表",  "导入导出表格",
                                  "",           "删除招聘",     "查看状态", "备份数据库"};
    for (int i = 0; i < 9; ++i) {
        QCOMPARE(actions[i]->isSeparator(), captions[i].isEmpty());
        if (!captions[i].isEmpty()) {
            QCOMPARE(actions[i]->text(), captions[i]);
            QVERIFY(!actions[i]->icon().isNull());
            // Holds although init() gives the buttons no commands: an entry is not greyed out for
            // lack of one.
            QVERIFY(actions[i]->isEnabled());
        }
    }
    QCOMPARE(m_window->toolBar()->iconSize(), QSize(32, 32));
    QCOMPARE(m_window->toolBar()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
}

void TestMainWindow::themedIconsFillTheToolbarSize_data()
{
    QTest::addColumn<QString>("themeIcon");
    QTest::addColumn<qreal>("scale");
    QTest::newRow("theme without 32 x 32") << "document-send" << 1.0;
    QTest::newRow("theme with 32 x 32") << "x-office-presentation" << 1.0;
    QTest::newRow("theme without 32 x 32, doubled screen") << "document-send" << 2.0;
}

// Every toolbar picture is drawn 32 x 32, whatever sizes the icon theme holds.
void TestMainWindow::themedIconsFillTheToolbarSize()
{
    QFETCH(QString, themeIcon);
    QFETCH(qreal, scale);
    const QString oldTheme = QIcon::themeName();
    const QStringList oldPaths = QIcon::themeSearchPaths();
    // Theme name and search paths are global to the application. The guard puts them back even
    // when a failing check leaves the function early, so later tests see the old theme.
    auto restore = qScopeGuard([&] {
        QIcon::setThemeSearchPaths(oldPaths);
        QIcon::setThemeName(oldTheme);
    });
    // The offscreen platform looks in no system folder; a desktop looks here.
    QIcon::setThemeSearchPaths(
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "icons", QStandardPaths::LocateDirectory));
    QIcon::setThemeName(QStringLiteral("Adwaita"));  // installed with the program's dependencies
    // A missing theme would leave nothing to scale, so it fails here with its own message instead
    // of as a puzzling size.
    QVERIFY2(!QIcon::fromTheme(themeIcon).availableSizes().isEmpty(), "Adwaita icon theme missing");
    const QIcon icon = AppIcons::themed(themeIcon, Qt::red, QStringLiteral("x"));
    const QPixmap pixmap = icon.pixmap(QSize(32, 32), scale);
    // The pixmap's size is in device pixels: 32 x 32 at scale 1, and 64 x 64 at scale 2.
    QCOMPARE(pixmap.size(), QSize(32, 32) * scale);
}

void TestMainWindow::toolbarButtonsShowNoTooltip_data()
{
    QTest::addColumn<int>("index");
    // The indexes 2 and 5 are left out because separators have no button to hover over.
    for (int index : {0, 1, 3, 4, 6, 7, 8})
        QTest::addRow("button %d", index) << index;
}

void TestMainWindow::toolbarButtonsShowNoTooltip()
{
    QFETCH(int, index);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QToolButton* button = m_window->toolButton(index);
    QVERIFY(button);
    // Clears a tooltip left from before. Hiding can take effect with a delay, hence the wait: a
    // leftover still in view would fail the check below.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());

    // What the mouse resting on the button sends.
    const QPoint inside = button->rect().center();
    QHelpEvent hover(QEvent::ToolTip, inside, button->mapToGlobal(inside));
    // sendEvent() delivers at once, so a tooltip would be up when it returns. By default a tool
    // button shows its action's text as tooltip, and here that must not happen.
    QApplication::sendEvent(button, &hover);
    QVERIFY(!QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QString());
}

void TestMainWindow::searchFieldBoxNamedByItsEntry_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("value");
    // Index -1 clears the choice, and the name must then be empty and not keep an earlier field.
    QTest::newRow("nothing chosen") << -1 << "";
    const QStringList fields = {"主体", "邀约者", "应聘者", "电话号码", "面试人", "备注"};
    for (int i = 0; i < fields.size(); ++i)
        QTest::newRow(qPrintable(fields[i])) << i << fields[i];
}

void TestMainWindow::searchFieldBoxNamedByItsEntry()
{
    QFETCH(int, entry);
    QFETCH(QString, value);
    QComboBox* box = m_window->fieldBox();
    QCOMPARE(box->count(), 6);
    box->setCurrentIndex(entry);

    // The interface belongs to Qt's accessibility cache, so the test must not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::ComboBox);
    // Named after the chosen field, as Qt and GTK name a drop-down list on Linux;
    // the label "根据" tells what the box is for.
    QCOMPARE(accessible->text(QAccessible::Name), value);
    QCOMPARE(accessible->text(QAccessible::Value), value);
    QLabel* fieldLabel = nullptr;
    for (QLabel* label : m_window->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("根据"))
            fieldLabel = label;
    }
    QVERIFY(fieldLabel);
    // The box must be tied to this one label and no other, since the label is what tells a reader
    // its purpose.
    QCOMPARE(labelledBy(box), QList<QObject*>{fieldLabel});
    // The entry list is still reachable, as with any drop-down list.
    QCOMPARE(accessible->childCount(), 1);
    QAccessibleInterface* list = accessible->child(0);
    QVERIFY(list);
    QCOMPARE(list->object(), box->view());
    // Parent and child must agree: the list found as child 0 has to report index 0 when looked up.
    QCOMPARE(accessible->indexOfChild(list), 0);
}

void TestMainWindow::toolbarDispatch_data()
{
    QTest::addColumn<int>("index");
    // Buttons 4 and 7 open menus and have their own test; 2 and 5 are separators.
    for (int index : {0, 1, 3, 6, 8})
        QTest::addRow("button %d", index) << index;
}

void TestMainWindow::toolbarDispatch()
{
    QFETCH(int, index);
    QList<int> ran;
    // Every index gets a recorder, so a click that reaches the wrong command shows up as a wrong
    // number. The index is captured by value, the list by reference: nothing may trigger the
    // toolbar once this function has returned and the list is gone.
    for (int i = 0; i < MainWindow::ButtonCount; ++i)
        m_window->setToolbarCommand(i, [&ran, i] { ran.append(i); });
    QSignalSpy spy(m_window, &MainWindow::toolbarButtonClicked);
    m_window->show();

    QToolButton* button = m_window->toolButton(index);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    // Comparing the whole list proves that the command ran exactly once and that no other ran with
    // it.
    QCOMPARE(ran, QList<int>{index});
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), index);

    // Separators and indexes outside the toolbar do nothing.
    ran.clear();
    // 2 and 5 are the separators, 9 is one past the last entry and -1 lies below the first.
    for (int none : {2, 5, 9, -1})
        m_window->triggerToolbarButton(none);
    QVERIFY(ran.isEmpty());
    // Still the one signal from the click: an index that does nothing must not be announced
    // either.
    QCOMPARE(spy.count(), 1);
}

void TestMainWindow::dropDownButtonsPopTheirMenus_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("laterMayFollow");  // windows appended after the listed ones
    // The workbook entries and the undo come after the CSV ones, behind a
    // separator; the calendar after them, behind another.
    QTest::newRow("exchange") << 4
                              << QStringList{"导出当前的信息", "导出选中的信息", "",       "导入CSV表格",
                                             "",               "导出为Excel…",   "从Excel导入…", "预览导入…",
                                             "撤销上次导入",   "",               "导出日历…"}
                              << false;
    // The designed entries, then the added windows after them.
    QTest::newRow("status") << 7
                            << QStringList{"所有信息",   "",           "已到岗",   "未到岗",       "",
                                           "已录用跟踪", "未录用跟踪", "",         "今日面试",     "快速查找",
                                           "邀约短信模板…", "个人信息保护", "访问记录", "回收站",
                                           "清理过期信息…", "查找此人…"}
                            << true;
}

void TestMainWindow::dropDownButtonsPopTheirMenus()
{
    QFETCH(int, index);
    QFETCH(QStringList, entries);
    QFETCH(bool, laterMayFollow);
    m_window->show();
    QToolButton* button = m_window->toolButton(index);
    QVERIFY(button);
    // The whole button pops the menu, not only an arrow.
    QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
    QMenu* menu = index == 4 ? m_window->exchangeMenu() : m_window->statusMenu();
    QCOMPARE(button->defaultAction()->menu<QMenu*>(), menu);

    QStringList texts;
    for (QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QString() : action->text());
    QCOMPARE(laterMayFollow ? texts.mid(0, entries.size()) : texts, entries);

    m_window->triggerToolbarButton(index);
    QTRY_VERIFY(menu->isVisible());
    menu->hide();
}

void TestMainWindow::trayTogglesWindow()
{
    m_window->setTrayAvailable(true);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));

    m_window->handleTrayEvent(MainWindow::TrayLeftClick);
    QVERIFY(!m_window->isVisible());
    m_window->handleTrayEvent(MainWindow::TrayLeftClick);
    QVERIFY(m_window->isVisible());
    m_window->handleTrayEvent(MainWindow::TrayDoubleClick);
    QVERIFY(!m_window->isVisible());
    m_window->handleTrayEvent(MainWindow::TrayDoubleClick);
    QVERIFY(m_window->isVisible());

    m_window->handleTrayEvent(MainWindow::TrayContext);
    QVERIFY(m_window->isVisible());
    QTRY_VERIFY(m_window->trayMenu()->isVisible());
    // The designed entry first; the day's sheet after it.
    QCOMPARE(m_window->trayMenu()->actions().size(), 5);
    QCOMPARE(m_window->trayMenu()->actions().at(0)->text(), QStringLiteral("退出软件"));
    QCOMPARE(m_window->trayMenu()->actions().at(2)->text(), QStringLiteral("今日面试"));
    QCOMPARE(m_window->trayMenu()->actions().at(3)->text(), QStringLiteral("回收站"));
    QCOMPARE(m_window->trayMenu()->actions().at(4)->text(), QStringLiteral("查找此人…"));
    m_window->trayMenu()->hide();
}

void TestMainWindow::trayNeverHidesWithoutNotificationArea()
{
    m_window->setTrayAvailable(false);
    m_window->show();
    m_window->handleTrayEvent(MainWindow::TrayLeftClick);
    // Without a tray icon there would be nothing to click to get a hidden window back.
    QVERIFY(m_window->isVisible());
}

void TestMainWindow::startCreatesAndOpensDatabase()
{
    // The fixture borrows the store and the prompts from this object, so both can be checked after
    // open() returns.
    WindowFixture program(*m_db, m_prompts, m_dir->path());
    QVERIFY(program.open(false));
    QVERIFY(m_db->isOpen());
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("date/hrdate.qvzt"))));
    // A first start without any file is a normal case and must not bother the user with a message.
    QVERIFY(m_prompts.shown().isEmpty());
}

void TestMainWindow::fatalOpenFailure()
{
    // A file where the data folder belongs: the folder cannot be made, the open fails.
    QFile blocker(m_dir->filePath(QStringLiteral("date")));
    // Opening for writing is what creates the file; it stays empty and only its name matters.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    WindowFixture program(*m_db, m_prompts, m_dir->path());
    QVERIFY(!program.open(false));
    QVERIFY(!program.isOpen());
    QVERIFY(!m_db->isOpen());
    // The user is told once. A second message about the same failure would break this count as
    // well.
    QCOMPARE(m_prompts.shown().size(), 1);
    QCOMPARE(m_prompts.shown().at(0).kind, ScriptedPrompts::Kind::Error);
    QCOMPARE(m_prompts.shown().at(0).title, QStringLiteral("提示"));
    QCOMPARE(m_prompts.shown().at(0).text, QStringLiteral("数据库打开失败！"));
}

void TestMainWindow::firstListHoldsWhatAnotherProgramLogged()
{
    // The file as an earlier run left it: made and switched to its write-ahead log.
    DatabaseFile::ensure(m_dir->path());
    // SQLite takes the path as bytes. Encoding it before the fork also leaves the child nothing to
    // do but use it.
    const QByteArray path = QFile::encodeName(DatabaseFile::databasePath(m_dir->path()));
    {
        // The inner scope ends this store before the fork, because a SQLite connection must not be
        // carried over into a child process.
        RecordStore earlier;
        QVERIFY(earlier.open(QFile::decodeName(path), false));
        QVERIFY(DatabaseTuning::apply(earlier));
    }

    // The program running: its connection holds the file, so nobody copies the
    // log back into it, and SIGTERM ends it without closing anything.
    int ready[2];
    // The pipe carries one byte from the child, sent once its connection really holds the
    // database.
    QVERIFY(::pipe(ready) == 0);
    const pid_t running = ::fork();
    QVERIFY(running >= 0);
    // The child must never leave this block, or it would run the rest of the tests a second time.
    // It inherits the parent's signal handling, so SIGTERM is set back to its default of ending
    // the process.
    if (running == 0) {
        ::signal(SIGTERM, SIG_DFL);
        sqlite3* db = nullptr;
        // Opening alone does not touch the file yet, as SQLite puts that off until first use. The
        // count makes it read the database, and only then is the byte sent.
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, "select count(*) from main_qvzt_com", nullptr, nullptr, nullptr) == SQLITE_OK)
            (void)!::write(ready[1], "r", 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    // Blocks until the byte arrives, so the insert below cannot start before the child has the
    // file in use.
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    // From here on a failing check returns early; the guard then ends the child and collects it,
    // so that no process is left behind.
    auto end = qScopeGuard([running] {
        ::kill(running, SIGTERM);
        ::waitpid(running, nullptr, 0);
    });
    // Checked only after the guard is set, so that the child is cleaned up in this case too.
    QVERIFY(started);

    // Meanwhile another SQLite program adds 3,000 records; they stay in the log.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open_v2(path.constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // The recursive query counts i from 1 to 3000 and makes one record for each, such as
    // "applicant 7" with the number 1387. A single statement is a single transaction, so the
    // records arrive all together or not at all.
    QCOMPARE(sqlite3_exec(other,
                          "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                          "insert into main_qvzt_com (addtime, yps, tel, yndg, yngs) "
                          "select '2024-03-05', 'applicant ' || i, '138' || i, '是', '否' from n",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    // SQLite copies the log back and deletes it when the last connection closes. The child's is
    // still open, so this close leaves the log in place.
    QCOMPARE(sqlite3_close(other), SQLITE_OK);
    // The child is ended by hand from here. Were the guard still active, it would signal a process
    // number already collected, which the system may have given to another process.
    end.dismiss();
    QCOMPARE(::kill(running, SIGTERM), 0);
    int status = 0;
    QCOMPARE(::waitpid(running, &status, 0), running);
    // Proves that the signal ended the child, with no orderly exit that could have closed the
    // connection.
    QVERIFY(WIFSIGNALED(status));
    // The point of the set-up: with an empty log the list below would hold the records anyway and
    // the test would show nothing.
    QVERIFY(QFileInfo(QFile::decodeName(path) + QStringLiteral("-wal")).size() > 0);

    // Started again: the first list holds them all, as does the statistics line.
    WindowFixture program(*m_db, m_prompts, m_dir->path());
    QVERIFY(program.open(false));
    auto* list = program.window().findChild<QTableView*>();
    QVERIFY(list);
    // The rows may come in after open() has returned, so the count is retried for up to 30
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(list->model()->rowCount(), 3000, 30000);
    QVERIFY(m_prompts.shown().isEmpty());
    auto* statistics = program.window().findChild<QLabel*>(QStringLiteral("rightStatus"));
    QVERIFY(statistics);
    // Only the start of the line is compared, since more may follow the total. On failure the text
    // actually shown is printed.
    QTRY_VERIFY2(statistics->text().startsWith(QStringLiteral("当前共：3000人")), qPrintable(statistics->text()));
}

void TestMainWindow::everyInputHasAName()
{
    // Comparing with an empty list, not a count, lets a failure report an entry that was not
    // expected.
    QCOMPARE(unnamedInputs(m_window), QStringList());
}

void TestMainWindow::returnInListOpenedByReaderOnlyChooses_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("keysToList");  // else to the main window

    // Two actions times two key targets give four rows: each way of opening the list is tried with
    // each window receiving the keys.
    for (const QString& action :
         {QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()}) {
        QTest::addRow("%s, keys to the list", qPrintable(action)) << action << true;
        QTest::addRow("%s, keys to the main window", qPrintable(action)) << action << false;
    }
}

// A screen reader opens the search-field list through the box's action while the
// focus stays where it was, here on the record list, whose Return opens the editor.
void TestMainWindow::returnInListOpenedByReaderOnlyChooses()
{
    QFETCH(QString, action);
    QFETCH(bool, keysToList);
    // Collects whatever toolbar command runs. It must stay empty, as Return has to reach the open
    // list and not the record list that had the focus.
    QList<int> ran;
    for (int i = 0; i < MainWindow::ButtonCount; ++i)
        m_window->setToolbarCommand(i, [&ran, i] { ran.append(i); });
    m_window->show();
    // The focus can only be placed reliably in an active window.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_window->recordList()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), m_window->recordList());

    QComboBox* box = m_window->fieldBox();
    // Starts on entry 2, "应聘者", so that one Down leads to entry 3, "电话号码". Ending there shows that
    // the keys moved the choice and that Return accepted it.
    box->setCurrentIndex(2);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
    QVERIFY(accessible && accessible->actionInterface());
    QVERIFY(accessible->actionInterface()->actionNames().contains(action));
    accessible->actionInterface()->doAction(action);
    QTRY_VERIFY(box->view()->isVisible());

    // The open list has a window of its own, whose handle exists only once it has been shown,
    // hence the wait before this. Keys sent to a window take the usual way through focus and popup
    // handling, which is what is being tested.
    QWindow* target = keysToList ? box->view()->window()->windowHandle() : m_window->windowHandle();
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key_Down);
    QTest::keyClick(target, Qt::Key_Return);
    QTRY_VERIFY(!box->view()->isVisible());
    QCOMPARE(box->currentText(), QStringLiteral("电话号码"));
    // Checked after the list has closed, when Return has been dealt with.
    QCOMPARE(ran, QList<int>());
    // The reader stays on the box it worked with.
    QCOMPARE(QApplication::focusWidget(), box);
}

// Supplies main() with an application object, which widgets need. The class is declared in this
// source file, so its generated meta-object code has to be included at the end.
QTEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"
