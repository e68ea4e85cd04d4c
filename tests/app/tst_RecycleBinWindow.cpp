#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "ModalWindow.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "app/RecycleBinCommand.h"
#include "app/RecycleBinWindow.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "common/Clock.h"

using Engine = TestDatabase::Engine;

// The window 回收站 as the user opens it: from the menu or its shortcut, over
// the records the delete command removed, on both engines.
class TestRecycleBinWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();

    void placedLastAndNamed();
    void deletedByTheCommandRestoredFromTheWindow();
    void restoreRefusedSaysSo();
    void eraseAsksFirst_data();
    void eraseAsksFirst();
    void expiredEntriesGoAtStart();

private:
    bool onServer() const { return m_engine == Engine::Server; }
    // Deletes every listed record with the window's command.
    void deleteAllListed();
    // Opens the window with its shortcut and runs act once it has read the bin.
    void inWindow(const std::function<void(RecycleBinWindow*)>& act);

    Engine m_engine = Engine::Embedded;
    std::unique_ptr<WindowFixture> m_fx;
};

void TestRecycleBinWindow::initTestCase_data()
{
    TestDatabase::addEngineRows();
}

void TestRecycleBinWindow::init()
{
    QFETCH_GLOBAL(Engine, engine);
    m_engine = engine;
    m_fx = std::make_unique<WindowFixture>(engine);
    QVERIFY2(m_fx->data().isValid(), qPrintable(m_fx->data().errorText()));
}

void TestRecycleBinWindow::cleanup()
{
    m_fx.reset();
    Clock::unpin();
}

void TestRecycleBinWindow::deleteAllListed()
{
    MainWindow& window = m_fx->window();
    QVERIFY(m_fx->waitIdle());
    window.recordList()->selectAll();
    m_fx->prompts().queueAnswer(true);
    m_fx->prompts().queueAnswer(true);
    window.triggerToolbarButton(MainWindow::DeleteButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_fx->data().count(), 0, 15000);
    QVERIFY(m_fx->waitIdle());
    m_fx->prompts().reset();
}

void TestRecycleBinWindow::inWindow(const std::function<void(RecycleBinWindow*)>& act)
{
    bool acted = false;
    whenModal<RecycleBinWindow>([&](RecycleBinWindow* dialog) {
        QTRY_VERIFY(dialog->isIdle());
        act(dialog);
        acted = true;
    });
    QApplication::setActiveWindow(&m_fx->window());
    QVERIFY(QTest::qWaitForWindowActive(&m_fx->window()));
    QTest::keyClick(&m_fx->window(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(acted, 15000);
}

void TestRecycleBinWindow::placedLastAndNamed()
{
    QVERIFY(m_fx->open());
    MainWindow& window = m_fx->window();
    const QList<QAction*> status = window.statusMenu()->actions();
    // The windows appended after it: 清理过期信息… next, anything later after that.
    QCOMPARE(status.indexOf(window.cleanExpiredAction()), status.indexOf(window.recycleBinAction()) + 1);
    QVERIFY(status.indexOf(window.daySheetAction()) < status.indexOf(window.recycleBinAction()));
    QVERIFY(status.at(status.indexOf(window.daySheetAction()) - 1)->isSeparator());
    const QList<QAction*> tray = window.trayMenu()->actions();
    QVERIFY(tray.indexOf(window.trayDaySheetAction()) >= 0);
    QVERIFY(tray.indexOf(window.trayDaySheetAction()) < tray.indexOf(window.trayRecycleBinAction()));
    QCOMPARE(window.recycleBinAction()->text(), QStringLiteral("回收站"));
    QCOMPARE(window.recycleBinAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+D")));
    QVERIFY(m_fx->waitIdle());
    inWindow([](RecycleBinWindow* dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("回收站"));
        QCOMPARE(dialog->restoreButton()->accessibleName(), QStringLiteral("恢复"));
        QCOMPARE(dialog->eraseButton()->accessibleName(), QStringLiteral("彻底删除"));
        QVERIFY(!dialog->table()->accessibleName().isEmpty());
        QCOMPARE(dialog->table()->horizontalHeaderItem(0)->text(), QStringLiteral("删除时间"));
        QCOMPARE(dialog->table()->horizontalHeaderItem(1)->text(), QStringLiteral("删除者"));
        QCOMPARE(dialog->table()->rowCount(), 0);
        QVERIFY(!dialog->restoreButton()->isEnabled());
    });
}

void TestRecycleBinWindow::deletedByTheCommandRestoredFromTheWindow()
{
    const qint64 first = m_fx->data().add("2024-03-05", "主体", "邀约", "张三", "138", "面试", "是", "备注", "否");
    const qint64 second = m_fx->data().add("2024-03-06", "李四", "139");
    QVERIFY(m_fx->open());
    deleteAllListed();
    inWindow([&](RecycleBinWindow* dialog) {
        QCOMPARE(dialog->table()->rowCount(), 2);
        QList<qint64> ids;
        for (const RecycleBin::Entry& entry : dialog->entries())
            ids << entry.record.id;
        // Both deleted by the one command; the later change first.
        QCOMPARE(ids.size(), 2);
        QVERIFY(ids.contains(first) && ids.contains(second));
        const int row = int(ids.indexOf(first));
        QCOMPARE(dialog->table()->item(row, 2 + RecordTable::Yps)->text(), QStringLiteral("张三"));
        QCOMPARE(dialog->table()->item(row, 2 + RecordTable::Bs)->text(), QStringLiteral("备注"));
        QVERIFY(!dialog->table()->item(row, 1)->text().isEmpty());
        dialog->table()->selectRow(row);
        QVERIFY(dialog->restoreButton()->isEnabled());
        QSignalSpy restored(dialog, &RecycleBinWindow::restored);
        QSignalSpy loaded(dialog, &RecycleBinWindow::loaded);
        dialog->restoreButton()->click();
        QVERIFY(loaded.wait(15000));
        QCOMPARE(restored.size(), 1);
        QCOMPARE(restored.first().first().toLongLong(), first);
        QCOMPARE(dialog->table()->rowCount(), 1);
    });
    QCOMPARE(m_fx->data().count("id = ? and yps = ? and bs = ?", {first, QStringLiteral("张三"), QStringLiteral("备注")}),
             1);
    // The list shows it again.
    QTRY_COMPARE_WITH_TIMEOUT(m_fx->window().recordList()->model()->rowCount(), 1, 15000);
    QVERIFY(m_fx->prompts().messages().isEmpty());
}

void TestRecycleBinWindow::restoreRefusedSaysSo()
{
    m_fx->data().add("2024-03-05", "张三", "138");
    QVERIFY(m_fx->open());
    deleteAllListed();
    m_fx->data().add("2024-04-01", "张三", "138");
    inWindow([&](RecycleBinWindow* dialog) {
        QCOMPARE(dialog->table()->rowCount(), 1);
        dialog->table()->selectRow(0);
        QSignalSpy loaded(dialog, &RecycleBinWindow::loaded);
        dialog->restoreButton()->click();
        QVERIFY(loaded.wait(15000));
        QCOMPARE(dialog->table()->rowCount(), 1);
    });
    QCOMPARE(m_fx->prompts().messages(),
             QStringList{QStringLiteral("应聘者“张三”（电话号码相同）已经重新添加，未恢复。")});
    QCOMPARE(m_fx->data().count(), 1);
}

void TestRecycleBinWindow::eraseAsksFirst_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("confirmed") << true;
    QTest::newRow("cancelled") << false;
}

void TestRecycleBinWindow::eraseAsksFirst()
{
    QFETCH(bool, confirmed);
    m_fx->data().add("2024-03-05", "张三", "138");
    QVERIFY(m_fx->open());
    deleteAllListed();
    inWindow([&](RecycleBinWindow* dialog) {
        // On the file and for the server's owner (the test's own login).
        QVERIFY(dialog->eraseButton()->isVisible());
        dialog->table()->selectRow(0);
        m_fx->prompts().queueAnswer(confirmed);
        QSignalSpy loaded(dialog, &RecycleBinWindow::loaded);
        dialog->eraseButton()->click();
        if (confirmed)
            QVERIFY(loaded.wait(15000));
        QCOMPARE(dialog->table()->rowCount(), confirmed ? 0 : 1);
    });
    QCOMPARE(m_fx->prompts().messages().size(), 1);
    QCOMPARE(RecycleBin::entries(m_fx->store()).size(), confirmed ? 0 : 1);
}

void TestRecycleBinWindow::expiredEntriesGoAtStart()
{
    const qint64 old = m_fx->data().add("2024-03-05", "张三", "138");
    const qint64 fresh = m_fx->data().add("2024-03-06", "李四", "139");
    RecordStore& db = m_fx->data().db();
    // As the program settles its own file in, which then records its deletes.
    db.settleIn();
    QTRY_VERIFY(db.isSettled());
    if (!onServer())
        Clock::pin(QDateTime::currentDateTime().addDays(-(RecycleBin::fileDays + 1)));
    QVERIFY(db.execute("delete from main_qvzt_com where id = ?", {old}));
    Clock::unpin();
    if (onServer())
        QVERIFY(db.execute("update tarsin_history set at = at - interval '31 days' where record = ?", {old}));
    QVERIFY(db.execute("delete from main_qvzt_com where id = ?", {fresh}));
    QCOMPARE(RecycleBin::entries(db).size(), 2);

    QVERIFY(m_fx->build());
    QSignalSpy purged(&m_fx->workbench().recycleBin(), &RecycleBinCommand::purged);
    m_fx->start();
    QVERIFY(purged.wait(15000));
    QCOMPARE(purged.first().first().toLongLong(), 1);
    const QList<RecycleBin::Entry> left = RecycleBin::entries(db);
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().record.id, fresh);
}

QTEST_MAIN(TestRecycleBinWindow)
#include "tst_RecycleBinWindow.moc"
