#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "Accessibility.h"
#include "FileBytes.h"
#include "HistoryFieldRows.h"
#include "ModalWindow.h"
#include "WindowFixture.h"
#include "ZipText.h"
#include "app/MainWindow.h"
#include "app/PersonDataWindow.h"
#include "app/Workbench.h"
#include "editing/AutoBackupPolicy.h"
#include "editing/BackupName.h"
#include "records/RecycleBin.h"
#include "store/AccessRecord.h"
#include "store/RecordStatements.h"
#include "store/TeamDatabase.h"

using Engine = TestDatabase::Engine;

namespace {

// Another engineer's window may be appended after this one.
const QStringList mayFollow{QStringLiteral("清理过期信息…")};

QStringList textsAfter(const QList<QAction*>& actions, QAction* action)
{
    QStringList texts;
    for (qsizetype i = actions.indexOf(action) + 1; i < actions.size(); ++i)
        texts.append(actions.at(i)->text());
    return texts;
}

// The files below folder whose bytes hold text (UTF-8).
QStringList filesHolding(const QString& folder, const QByteArray& text)
{
    QStringList names;
    QDirIterator walk(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        QFile file(walk.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            names.append(QFileInfo(file.fileName()).fileName());
    }
    return names;
}

}  // namespace

// The window 查找此人 as the user opens it (the 查看状态 menu, the tray menu,
// Ctrl+Shift+K), on both engines: it finds a person's records, writes them
// out for the person and erases them only once the user said yes to the count.
class TestPersonDataWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();

    void placedLastAndNamed();
    void findsRecordsWithTheirHistory();
    void exportWritesTheWorkbookAndIsRecorded();
    void eraseAsksWithTheCount_data();
    void eraseAsksWithTheCount();
    void refusedEraseSaysWhyInTheWindow();

private:
    bool onServer() const { return m_engine == Engine::Server; }
    // Opens the window with its shortcut and runs act once it is shown.
    void inWindow(const std::function<void(PersonDataWindow*)>& act);
    // Types the person into the window and waits for what it found.
    static void find(PersonDataWindow* window, const QString& name, const QString& telephone);

    Engine m_engine = Engine::Embedded;
    std::unique_ptr<WindowFixture> m_fx;
};

void TestPersonDataWindow::initTestCase_data()
{
    TestDatabase::addEngineRows();
}

void TestPersonDataWindow::init()
{
    QFETCH_GLOBAL(Engine, engine);
    m_engine = engine;
    m_fx = std::make_unique<WindowFixture>(engine);
    QVERIFY2(m_fx->data().isValid(), qPrintable(m_fx->data().errorText()));
}

void TestPersonDataWindow::cleanup()
{
    m_fx.reset();
}

void TestPersonDataWindow::inWindow(const std::function<void(PersonDataWindow*)>& act)
{
    bool acted = false;
    whenModal<PersonDataWindow>([&](PersonDataWindow* dialog) {
        act(dialog);
        acted = true;
    });
    QApplication::setActiveWindow(&m_fx->window());
    QVERIFY(QTest::qWaitForWindowActive(&m_fx->window()));
    QTest::keyClick(&m_fx->window(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(acted, 15000);
}

void TestPersonDataWindow::find(PersonDataWindow* window, const QString& name, const QString& telephone)
{
    window->nameBox()->setText(name);
    window->telephoneBox()->setText(telephone);
    QSignalSpy presented(window, &PersonDataWindow::presented);
    window->findButton()->click();
    QVERIFY(presented.wait(15000));
}

void TestPersonDataWindow::placedLastAndNamed()
{
    QVERIFY(m_fx->open());
    MainWindow& window = m_fx->window();
    QCOMPARE(window.personDataAction()->text(), QStringLiteral("查找此人…"));
    QCOMPARE(window.personDataAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+K")));
    const QList<QAction*> status = window.statusMenu()->actions();
    QVERIFY(status.indexOf(window.recycleBinAction()) >= 0);
    QVERIFY(status.indexOf(window.recycleBinAction()) < status.indexOf(window.personDataAction()));
    for (const QString& text : textsAfter(status, window.personDataAction()))
        QVERIFY2(mayFollow.contains(text), qPrintable(text));
    const QList<QAction*> tray = window.trayMenu()->actions();
    QCOMPARE(window.trayPersonDataAction()->text(), QStringLiteral("查找此人…"));
    QVERIFY(tray.indexOf(window.trayRecycleBinAction()) < tray.indexOf(window.trayPersonDataAction()));
    for (const QString& text : textsAfter(tray, window.trayPersonDataAction()))
        QVERIFY2(mayFollow.contains(text), qPrintable(text));
    QVERIFY(m_fx->waitIdle());

    inWindow([](PersonDataWindow* dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("查找此人"));
        QCOMPARE(unnamedInputs(dialog), QStringList());
        // The boxes keep their names whatever is typed, and their labels buddy them.
        dialog->nameBox()->setText(QStringLiteral("张三"));
        dialog->telephoneBox()->setText(QStringLiteral("138"));
        QCOMPARE(accessibleName(dialog->nameBox()), QStringLiteral("姓名"));
        QCOMPARE(accessibleName(dialog->telephoneBox()), QStringLiteral("电话号码"));
        for (QLineEdit* box : {dialog->nameBox(), dialog->telephoneBox()}) {
            const QList<QObject*> labels = labelledBy(box);
            QCOMPARE(labels.size(), 1);
            auto* label = qobject_cast<QLabel*>(labels.first());
            QVERIFY(label);
            QCOMPARE(accessibleName(label), label->text());
            QVERIFY(label->text().startsWith(accessibleName(box)));
        }
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            QCOMPARE(accessibleName(button), button->text());
            QVERIFY2(button->toolTip().isEmpty(), qPrintable(button->text()));
        }
        QCOMPARE(dialog->exportButton()->text(), QStringLiteral("导出…"));
        QCOMPARE(dialog->eraseButton()->text(), QStringLiteral("删除此人的全部信息"));
        // Nothing found yet: nothing to export or erase.
        QVERIFY(!dialog->exportButton()->isEnabled());
        QVERIFY(!dialog->eraseButton()->isEnabled());
        QVERIFY(dialog->eraseReasonLabel()->isHidden());
    });
}

void TestPersonDataWindow::findsRecordsWithTheirHistory()
{
    TestDatabase& data = m_fx->data();
    const qint64 plain = data.add("2024-03-05", "张三", "13800138000");
    const qint64 spaced = data.add("2024-03-06", "张三", "138 0013 8000");
    data.add("2024-03-07", "张三", "13900000000");
    data.add("2024-03-08", "李四", "13800138000");
    QVERIFY(m_fx->open());
    QVERIFY(m_fx->waitIdle());
    QVERIFY(m_fx->store().execute("update main_qvzt_com set msr = '面试乙' where id = ?", {plain}));
    QVERIFY(m_fx->store().execute("delete from main_qvzt_com where id = ?", {spaced}));
    inWindow([&](PersonDataWindow* dialog) {
        find(dialog, QStringLiteral("张三"), QStringLiteral("+86 138-0013-8000"));
        QCOMPARE(dialog->recordTable()->rowCount(), 2);
        QCOMPARE(dialog->recordTable()->item(0, 0)->text(), QStringLiteral("记录"));
        QCOMPARE(dialog->recordTable()->item(0, 1)->text(), QString::number(plain));
        QCOMPARE(dialog->recordTable()->item(1, 0)->text(), QStringLiteral("回收站"));
        QCOMPARE(dialog->recordTable()->item(1, 1)->text(), QString::number(spaced));
        QVERIFY(dialog->statusLabel()->text().contains(QStringLiteral("共 2 条")));
        // The first row is chosen: its history, the change of 面试人 first.
        QTRY_VERIFY(dialog->historyTable()->rowCount() > 0);
        QCOMPARE(dialog->historyTable()->item(0, 3)->text(), QStringLiteral("面试人"));
        QCOMPARE(dialog->historyTable()->item(0, 5)->text(), QStringLiteral("面试乙"));
        dialog->recordTable()->selectRow(1);
        QTRY_VERIFY(dialog->historyTable()->rowCount() > 0);
        // The entry's delete, its old values as stored.
        QCOMPARE(dialog->historyTable()->item(0, 2)->text(), QStringLiteral("其他"));
        QStringList olds;
        for (int row = 0; row < dialog->historyTable()->rowCount(); ++row)
            olds << dialog->historyTable()->item(row, 4)->text();
        QVERIFY2(olds.contains(QStringLiteral("138 0013 8000")), qPrintable(olds.join(u'|')));
        QVERIFY(dialog->exportButton()->isEnabled());
        QVERIFY(dialog->eraseButton()->isEnabled());
    });
    QVERIFY(m_fx->prompts().messages().isEmpty());
}

void TestPersonDataWindow::exportWritesTheWorkbookAndIsRecorded()
{
    m_fx->data().add("2024-03-05", "张三", "13800138000");
    m_fx->data().add("2024-03-06", "张三", "138-0013-8000");
    m_fx->data().add("2024-03-07", "李四", "13900000000");
    // The access record, as the owner's first start makes it on the server.
    if (onServer())
        QCOMPARE(TeamDatabase::prepare(m_fx->data().db()), TeamDatabase::Prepared::Ready);
    QVERIFY(m_fx->open());
    QVERIFY(m_fx->waitIdle());
    QTemporaryDir folder;
    const QString path = folder.filePath("person.xlsx");
    inWindow([&](PersonDataWindow* dialog) {
        find(dialog, QStringLiteral("张三"), QString());
        m_fx->prompts().queueFileName(path);
        dialog->exportButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_fx->prompts().messages().contains(QStringLiteral("导出文档成功！")), 15000);
    });
    QList<Prompts::FileRequest> requests;
    for (const ScriptedPrompts::Shown& shown : m_fx->prompts().shown()) {
        if (shown.kind == ScriptedPrompts::Kind::ChooseFile)
            requests << shown.file;
    }
    QCOMPARE(requests.size(), 1);
    QVERIFY(requests.first().save);
    QVERIFY(requests.first().fileName.startsWith(QStringLiteral("张三")));
    struct stat status {};
    QCOMPARE(stat(QFile::encodeName(path).constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, mode_t(0600));
    const QByteArray parts = zipText(path);
    QVERIFY(parts.contains("138-0013-8000"));
    QVERIFY(!parts.contains("李四"));
    // Who took what out, how many records: never the values.
    m_fx->store().access().waitForDone();
    bool readable = false;
    const QList<AccessRecord::Entry> entries = AccessRecord::read(m_fx->store(), &readable);
    QVERIFY(readable);
    QVERIFY(!entries.isEmpty());
    QCOMPARE(entries.first().command, QStringLiteral("查找此人 导出…"));
    QCOMPARE(entries.first().records, 2);
}

void TestPersonDataWindow::eraseAsksWithTheCount_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestPersonDataWindow::eraseAsksWithTheCount()
{
    QFETCH(bool, confirmed);
    TestDatabase& data = m_fx->data();
    data.add("2024-03-05", "张三", "13800138000");
    data.add("2024-03-06", "张三", "13800138000 ");
    const qint64 binned = data.add("2024-03-07", "张三", "138 0013 8000");
    data.add("2024-03-08", "李四", "13900000000");
    QVERIFY(m_fx->open());
    QVERIFY(m_fx->waitIdle());
    QVERIFY(m_fx->store().execute("delete from main_qvzt_com where id = ?", {binned}));
    const QString history = "select count(*) from " + historyFieldRows(m_fx->store().dialect()) + " f";
    const qint64 fieldsBefore = RecordStatements::countRows(m_fx->store(), history, {});
    // On the file, an automatic backup and a manual one, both holding the person.
    const QString programDir = data.programDir();
    const QString automatic = QDir(AutoBackupPolicy::folder(programDir))
                                  .filePath(AutoBackupPolicy::fileName(QDateTime(QDate(2024, 3, 9), QTime(9, 0))));
    const QString manual = QDir(BackupName::folder(programDir)).filePath(QStringLiteral("招聘信息管理_20240309.qvzt"));
    if (!onServer()) {
        QVERIFY(QDir().mkpath(AutoBackupPolicy::folder(programDir)));
        QVERIFY(m_fx->store().backupTo(automatic));
        QVERIFY(m_fx->store().backupTo(manual));
        QVERIFY(readAll(automatic).contains("张三"));
    }
    const QByteArray manualBytes = readAll(manual);
    const QByteArray automaticBytes = readAll(automatic);
    inWindow([&](PersonDataWindow* dialog) {
        find(dialog, QStringLiteral("张三"), QStringLiteral("13800138000"));
        QCOMPARE(dialog->found().count(), 3);
        m_fx->prompts().queueAnswer(confirmed);
        QSignalSpy presented(dialog, &PersonDataWindow::presented);
        QSignalSpy erased(dialog, &PersonDataWindow::erased);
        dialog->eraseButton()->click();
        if (confirmed) {
            // Found again afterwards: nothing left.
            QVERIFY(presented.wait(15000));
            QCOMPARE(erased.size(), 1);
            QCOMPARE(erased.first().first().toLongLong(), 3);
            QCOMPARE(dialog->recordTable()->rowCount(), 0);
        } else {
            QCOMPARE(erased.size(), 0);
            QCOMPARE(dialog->recordTable()->rowCount(), 3);
        }
    });
    const QStringList messages = m_fx->prompts().messages();
    QVERIFY(!messages.isEmpty());
    QVERIFY2(messages.first().contains(QStringLiteral("张三")) && messages.first().contains(QStringLiteral("3 条")),
             qPrintable(messages.first()));
    QCOMPARE(m_fx->prompts().messages().size(), confirmed ? 2 : 1);
    if (confirmed) {
        QCOMPARE(data.count(), 1);
        QCOMPARE(RecycleBin::entries(m_fx->store()).size(), 0);
        QCOMPARE(RecordStatements::countRows(m_fx->store(), "select id from tarsin_history where how = ?",
                                             {QStringLiteral("删除个人信息")}),
                 3);
        // The list shows the erasure.
        QTRY_COMPARE_WITH_TIMEOUT(m_fx->window().recordList()->model()->rowCount(), 1, 15000);
        // With the window's list reading beside it, nothing of the person stays
        // in the data folder's files either, the automatic backup included;
        // the manual one is the user's, named in the closing message and left
        // as it was.
        if (!onServer()) {
            const QString manualName = QFileInfo(manual).fileName();
            for (const char* text : {"张三", "13800138000", "138 0013 8000"}) {
                const QStringList holding = filesHolding(programDir, text);
                QVERIFY2(holding == QStringList{manualName}, qPrintable(holding.join(", ")));
            }
            QVERIFY(!filesHolding(QFileInfo(data.path()).absolutePath(), "李四").isEmpty());
            QVERIFY(filesHolding(QFileInfo(automatic).absolutePath(), "李四").contains(QFileInfo(automatic).fileName()));
            QCOMPARE(readAll(manual), manualBytes);
            QVERIFY2(messages.last().contains(QStringLiteral("自动备份：清理 1 个")) &&
                         messages.last().contains(manualName),
                     qPrintable(messages.last()));
        }
    } else {
        QCOMPARE(readAll(automatic), automaticBytes);
        QCOMPARE(data.count(), 3);
        QCOMPARE(RecycleBin::entries(m_fx->store()).size(), 1);
        QCOMPARE(RecordStatements::countRows(m_fx->store(), history, {}), fieldsBefore);
    }
}

// An account that may not erase sees the button disabled and reads why in the
// window itself; its records are still found and may be exported.
void TestPersonDataWindow::refusedEraseSaysWhyInTheWindow()
{
    m_fx->data().add("2024-03-05", "张三", "13800138000");
    QVERIFY(m_fx->open());
    QVERIFY(m_fx->waitIdle());
    PersonDataWindow dialog(m_fx->store(), m_fx->prompts(), PersonDataWindow::Rules{false, false}, &m_fx->window());
    dialog.show();
    find(&dialog, QStringLiteral("张三"), QString());
    QCOMPARE(dialog.found().count(), 1);
    QVERIFY(dialog.exportButton()->isEnabled());
    QVERIFY(!dialog.eraseButton()->isEnabled());
    QVERIFY(dialog.eraseReasonLabel()->isVisible());
    QCOMPARE(dialog.eraseReasonLabel()->text(), PersonDataWindow::eraseRefusedText());
    QCOMPARE(accessibleName(dialog.eraseReasonLabel()), dialog.eraseReasonLabel()->text());
    QVERIFY(dialog.eraseButton()->toolTip().isEmpty());
    dialog.eraseFound();
    QVERIFY(m_fx->prompts().messages().isEmpty());
    QCOMPARE(m_fx->data().count(), 1);
}

QTEST_MAIN(TestPersonDataWindow)
#include "tst_PersonDataWindow.moc"
