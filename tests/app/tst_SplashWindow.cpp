/*
 * Checks the start window's size and label, and that showing it runs the given function once,
 * after show() has returned, and then deletes the window.
 */
#include <QLabel>
#include <QPointer>
#include <QTest>

#include "app/SplashWindow.h"

class TestSplashWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsItsLabel();
    void loadsTheMainWindowOnceThenGoes();
};

void TestSplashWindow::showsItsLabel()
{
    SplashWindow splash({});
    QCOMPARE(splash.windowTitle(), QStringLiteral("载入中"));
    QCOMPARE(splash.size(), QSize(550, 259));
    auto* label = splash.findChild<QLabel*>(QStringLiteral("splashLabel"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("欢迎使用《Velmo Tarsin招聘系统》"));
    QCOMPARE(label->geometry(), QRect(68, 83, 408, 64));
}

void TestSplashWindow::loadsTheMainWindowOnceThenGoes()
{
    int loads = 0;
    // The window deletes itself; QPointer turns null when that happens.
    QPointer<SplashWindow> splash = new SplashWindow([&loads] { ++loads; });
    splash->show();
    QCOMPARE(loads, 0);
    QTRY_COMPARE(loads, 1);
    QTRY_VERIFY(splash.isNull());
    // Leaves time for a wrongly repeated load to show in the count.
    QTest::qWait(200);
    QCOMPARE(loads, 1);
}

QTEST_MAIN(TestSplashWindow)
#include "tst_SplashWindow.moc"
