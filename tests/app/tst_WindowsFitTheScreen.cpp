#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <functional>
#include <memory>

#include "ModalWindow.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "WindowFixture.h"
#include "app/DaySheetDialog.h"
#include "app/MainWindow.h"
#include "app/AccessLogWindow.h"
#include "app/HistoryWindow.h"
#include "app/PrivacyWindow.h"
#include "common/Clock.h"
#include "common/WindowFrame.h"
#include "editing/RecordEditor.h"
#include "editing/ValueListFiles.h"
#include "editing/ValueListWindow.h"
#include "stats/EffectivenessDialog.h"
#include "stats/StatisticsDialog.h"

// Every window opens at its design size where the screen's free room holds it,
// and inside that room where it does not. The program runs here on whatever
// screen ctest gave it: a large one, and small or scaled-up ones (a laptop's
// 1366 x 768, a 1920 x 1080 screen at scale 2). TARSIN_SMALL_SCREEN says the
// main window's design size cannot fit, so the bounding is really met.
class TestWindowsFitTheScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void withinArea_data();
    void withinArea();
    void opensWithinTheScreen_data();
    void opensWithinTheScreen();
    void fixedWindowsScrollWithinTheScreen_data();
    void fixedWindowsScrollWithinTheScreen();
    void mainWindowLayoutFollowsTheSizeItGot();
    void statisticsWindowStaysInsideFromItsDesignPlace();

private:
    static QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    static bool smallScreen() { return qEnvironmentVariableIsSet("TARSIN_SMALL_SCREEN"); }

    std::unique_ptr<WindowFixture> m_fx;
    ScriptedPrompts m_prompts;
};

void TestWindowsFitTheScreen::init()
{
    Clock::pin(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
    m_fx = std::make_unique<WindowFixture>(m_prompts);
    QVERIFY(m_fx->data().isValid());
}

void TestWindowsFitTheScreen::cleanup()
{
    m_fx.reset();
    m_prompts.reset();
    Clock::unpin();
}

void TestWindowsFitTheScreen::withinArea_data()
{
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("placed");

    const QRect laptop(0, 0, 1366, 728);  // 768 less a 40 pixel task bar at the bottom
    QTest::newRow("fits where asked") << QRect(50, 50, 626, 536) << laptop << QRect(50, 50, 626, 536);
    QTest::newRow("too tall: as tall as the room, at its top")
        << QRect(0, 0, 1021, 700 + 30) << laptop << QRect(0, 0, 1021, 728);
    QTest::newRow("fits, but past the bottom: moved up")
        << QRect(50, 300, 626, 536) << laptop << QRect(50, 192, 626, 536);
    QTest::newRow("past the right edge: moved left") << QRect(900, 10, 626, 536) << laptop << QRect(740, 10, 626, 536);
    QTest::newRow("scale 2 on 1920 x 1080: both ways")
        << QRect(50, 50, 1021, 700) << QRect(0, 0, 960, 520) << QRect(0, 0, 960, 520);
    QTest::newRow("task bar at the top") << QRect(0, 0, 626, 536) << QRect(0, 32, 1366, 736) << QRect(0, 32, 626, 536);
    QTest::newRow("task bar on the left, window left of the room")
        << QRect(-20, 40, 300, 200) << QRect(48, 0, 1318, 768) << QRect(48, 40, 300, 200);
    QTest::newRow("second screen to the right")
        << QRect(1500, 50, 1021, 700) << QRect(1366, 0, 1280, 984) << QRect(1500, 50, 1021, 700);
    QTest::newRow("no screen: as asked") << QRect(50, 50, 1021, 700) << QRect() << QRect(50, 50, 1021, 700);
}

void TestWindowsFitTheScreen::withinArea()
{
    QFETCH(QRect, wanted);
    QFETCH(QRect, area);
    QFETCH(QRect, placed);
    QCOMPARE(WindowFrame::withinArea(wanted, area), placed);
}

void TestWindowsFitTheScreen::opensWithinTheScreen_data()
{
    // design: the outer size, frame included, or for "inner" windows the size
    // inside the frame, which they keep to 90% of the room.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QSize>("design");
    QTest::addColumn<bool>("inner");
    QTest::newRow("main window") << "main" << QSize(1021, 700) << false;
    QTest::newRow("statistics") << "statistics" << QSize(626, 536) << false;
    QTest::newRow("招聘效果") << "effectiveness" << QSize(900, 540) << true;
    QTest::newRow("今日面试") << "daySheet" << QSize(760, 520) << true;
    QTest::newRow("个人信息保护") << "privacy" << QSize(480, 380) << true;
    QTest::newRow("访问记录") << "accessLog" << QSize(560, 420) << true;
    QTest::newRow("修改历史") << "history" << QSize(760, 420) << true;
}

void TestWindowsFitTheScreen::opensWithinTheScreen()
{
    QFETCH(QString, window);
    QFETCH(QSize, design);
    QFETCH(bool, inner);

    ValueListFiles lists(m_fx->dataFolder());
    std::unique_ptr<QWidget> own;
    QWidget* shown = nullptr;
    if (window == "main") {
        QVERIFY(m_fx->open());
        shown = &m_fx->window();
    } else {
        if (window == "statistics")
            own = std::make_unique<StatisticsDialog>(m_fx->store(), m_prompts);
        else if (window == "effectiveness")
            own = std::make_unique<EffectivenessDialog>(m_fx->store(), m_prompts);
        else if (window == "privacy")
            own = std::make_unique<PrivacyWindow>(lists, m_prompts, true);
        else if (window == "accessLog")
            own = std::make_unique<AccessLogWindow>(m_fx->store(), true);
        else if (window == "history")
            own = std::make_unique<HistoryWindow>(m_fx->store(), m_prompts, 1, std::function<void()>());
        else
            own = std::make_unique<DaySheetDialog>(m_fx->store(), m_prompts, std::function<void()>());
        own->show();
        shown = own.get();
    }
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    QTRY_VERIFY(!WindowFrame::margins(shown).isNull());

    const QRect room = area();
    const QSize roomFor = inner ? room.size() * 0.9 : room.size();
    const bool fits = design.width() <= roomFor.width() && design.height() <= roomFor.height();
    if (window == "main" && smallScreen())
        QVERIFY2(!fits, "this screen was meant to be too small for the main window");
    if (fits) {
        QTRY_COMPARE(inner ? shown->size() : shown->frameGeometry().size(), design);
    } else {
        const QSize bounded = design.boundedTo(roomFor);
        if (!inner)
            QTRY_COMPARE(shown->frameGeometry().size(), bounded);
        else
            QTRY_COMPARE(shown->size(), bounded.expandedTo(shown->minimumSizeHint()));
    }
    QVERIFY2(room.contains(shown->frameGeometry()),
             qPrintable(QStringLiteral("frame %1,%2 %3x%4 outside the room %5x%6")
                            .arg(shown->frameGeometry().x())
                            .arg(shown->frameGeometry().y())
                            .arg(shown->frameGeometry().width())
                            .arg(shown->frameGeometry().height())
                            .arg(room.width())
                            .arg(room.height())));
}

void TestWindowsFitTheScreen::fixedWindowsScrollWithinTheScreen_data()
{
    // Windows whose controls stand at places of their own, at a fixed inner size.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QSize>("design");
    QTest::newRow("editor") << "editor" << QSize(337, 475);
    QTest::newRow("value list") << "valueList" << QSize(286, 452);
}

void TestWindowsFitTheScreen::fixedWindowsScrollWithinTheScreen()
{
    QFETCH(QString, window);
    QFETCH(QSize, design);
    QVERIFY(m_fx->open());

    bool checked = false;
    auto check = [&](QWidget* shown) {
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        QTRY_VERIFY(!WindowFrame::margins(shown).isNull());
        const QRect room = area();
        const QSize roomFor = room.size() * 0.9;
        const bool fits = design.width() <= roomFor.width() && design.height() <= roomFor.height();
        auto* scroller = shown->findChild<QScrollArea*>(QStringLiteral("designScroller"));
        auto* save = shown->findChild<QPushButton*>(QStringLiteral("按钮1"));
        QVERIFY(save);
        if (fits) {
            QCOMPARE(shown->size(), design);
            QVERIFY(!scroller);
        } else {
            QVERIFY(scroller);
            QCOMPARE(scroller->widget()->size(), design);
            QVERIFY(shown->width() <= roomFor.width() && shown->height() <= roomFor.height());
            // Only as many scroll bars as the room calls for.
            const int bar = scroller->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroller);
            if (design.width() + bar <= roomFor.width())
                QVERIFY(!scroller->horizontalScrollBar()->isVisible());
            if (design.height() + bar <= roomFor.height())
                QVERIFY(!scroller->verticalScrollBar()->isVisible());
            // The save button, at the bottom of the page: brought into view, it is inside the window.
            scroller->ensureWidgetVisible(save);
            QVERIFY(shown->rect().contains(QRect(save->mapTo(shown, QPoint(0, 0)), save->size())));
        }
        QVERIFY(room.contains(shown->frameGeometry()));
        checked = true;
    };
    if (window == "editor") {
        whenModal<RecordEditor>(check);
        m_fx->window().triggerToolbarButton(MainWindow::AddButton);
    } else {
        ValueListFiles lists(m_fx->data().programDir());
        ValueListWindow list(QStringLiteral("主体"), lists, m_prompts, &m_fx->window());
        list.show();
        check(&list);
    }
    QTRY_VERIFY(checked);
}

void TestWindowsFitTheScreen::mainWindowLayoutFollowsTheSizeItGot()
{
    QVERIFY(m_fx->open());
    MainWindow& window = m_fx->window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(!WindowFrame::margins(&window).isNull());
    const QSize outer = QSize(1021, 700).boundedTo(area().size());
    QTRY_COMPARE(window.frameGeometry().size(), outer);
    // The layout rules of the main window, on the outer size it was given.
    QTRY_COMPARE(window.recordList()->size(), QSize(outer.width() - 19, outer.height() - 148));
    QCOMPARE(window.leftStatus()->width(), qMax(0, outer.width() - 750));
    QCOMPARE(window.titleLabel()->isVisible(), outer.width() >= 1000);
    // The status bar and the list's last column are inside the screen.
    const QRect status(window.statusBar()->mapToGlobal(QPoint(0, 0)), window.statusBar()->size());
    QVERIFY(window.statusBar()->isVisible());
    QVERIFY(area().contains(status));
    const QRect list(window.recordList()->mapToGlobal(QPoint(0, 0)), window.recordList()->size());
    QVERIFY(area().contains(list));
}

void TestWindowsFitTheScreen::statisticsWindowStaysInsideFromItsDesignPlace()
{
    StatisticsDialog dialog(m_fx->store(), m_prompts);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_VERIFY(!WindowFrame::margins(&dialog).isNull());
    const QRect room = area();
    QTRY_COMPARE(dialog.frameGeometry().size(), QSize(626, 536).boundedTo(room.size()));
    // At its design place (50, 50) where the room allows, else moved just so far that it fits.
    const QRect expected = WindowFrame::withinArea(QRect(QPoint(50, 50), dialog.frameGeometry().size()), room);
    QTRY_COMPARE(dialog.frameGeometry().topLeft(), expected.topLeft());
}

QTEST_MAIN(TestWindowsFitTheScreen)
#include "tst_WindowsFitTheScreen.moc"
