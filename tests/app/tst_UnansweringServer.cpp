#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "ModalWindow.h"
#include "PgTestServer.h"
#include "ScriptedPrompts.h"
#include "StoreAccess.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "browser/ViewCommands.h"
#include "editing/EditingCommands.h"
#include "editing/RecordEditor.h"
#include "editing/ValueListWindow.h"
#include "store/PgWait.h"
#include "store/RecordStore.h"
#include "store/TeamDatabase.h"

namespace {

// The longest the window's event loop went without a tick while a command
// waited: a stall the length of the server's deadline shows here.
class Ticker {
public:
    Ticker()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            ++m_ticks;
            m_longest = std::max(m_longest, m_sinceTick.restart());
        });
        m_sinceTick.start();
        m_timer.start();
    }
    int ticks() const { return m_ticks; }
    qint64 longestGap() const { return std::max(m_longest, m_sinceTick.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
    int m_ticks = 0;
};

}  // namespace

// The window on a team server that stops answering (its processes stopped by
// SIGSTOP): a command waits on a worker while the window goes on answering,
// fails with its own message after the deadline, and the next one, once the
// server is back, works.
class TestUnansweringServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void commandFailsAfterTheBoundWhileTheWindowAnswers_data();
    void commandFailsAfterTheBoundWhileTheWindowAnswers();
    void valueListWaitsOnAWorker();
    void newEditorWaitsOnceForItsLists();

private:
    void selectRow(int row);
    // What the window told (notices and errors), questions left out.
    QStringList told() const;
    EditingCommands* commands() const { return &m_program->workbench().editingCommands(); }

    std::unique_ptr<PgTestServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RecordStore> m_db;
    ScriptedPrompts m_prompts;
    std::unique_ptr<WindowFixture> m_program;
    MainWindow* m_window = nullptr;  // m_program's, from open() on
    int m_databases = 0;
    QString m_database;
};

void TestUnansweringServer::initTestCase()
{
    m_server = std::make_unique<PgTestServer>();
    QVERIFY2(m_server->isValid(), qPrintable(m_server->errorText()));
}

void TestUnansweringServer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("date")));
    const QString database = QStringLiteral("silent%1").arg(++m_databases);
    m_database = database;
    {
        RecordStore admin;
        QVERIFY(admin.openServer(m_server->connectionString()));
        QVERIFY(admin.execute(QStringLiteral("create database ") + database));
    }
    QFile config(TeamDatabase::configPath(m_dir->path()));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(m_server->connectionString(database).toUtf8());
    config.close();

    m_db = std::make_unique<RecordStore>();
    m_program = std::make_unique<WindowFixture>(*m_db, m_prompts, m_dir->path());
    QVERIFY(m_program->open());
    m_window = &m_program->window();
    QVERIFY(StoreAccess::isTeam(*m_db));
    for (const char* name : {"张三", "李四", "王五"}) {
        QVERIFY(m_db->execute(QStringLiteral("insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, "
                                             "yngs) values ('2024-03-01', '甲', '小王', ?, '138', '老李', '否', '', "
                                             "'否')"),
                              {QString::fromUtf8(name)}));
    }
    m_program->workbench().viewCommands().showStatus(ViewCommands::AllRecords);
    QVERIFY(m_program->waitIdle());
    QTRY_COMPARE(m_window->recordModel()->rowCount(), 3);
}

void TestUnansweringServer::cleanup()
{
    m_server->resume();
    m_program.reset();
    m_window = nullptr;
    m_db.reset();
    m_dir.reset();
    m_prompts.reset();
}

void TestUnansweringServer::selectRow(int row)
{
    QTableView* list = m_window->recordList();
    list->clearSelection();
    list->selectionModel()->select(list->model()->index(row, 1),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QStringList TestUnansweringServer::told() const
{
    QStringList texts;
    for (const ScriptedPrompts::Shown& shown : m_prompts.shown()) {
        if (shown.kind == ScriptedPrompts::Kind::Notice || shown.kind == ScriptedPrompts::Kind::Error)
            texts.append(shown.text);
    }
    return texts;
}

void TestUnansweringServer::commandFailsAfterTheBoundWhileTheWindowAnswers_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("success");

    QTest::newRow("change editor's read") << "change"
                                          << "记录集没打开！"
                                          << "";
    QTest::newRow("editor's save") << "save"
                                   << "保存失败，无法连接团队数据库服务器，请稍后再试！"
                                   << "保存成功！";
    QTest::newRow("delete") << "delete"
                            << "操作失败！"
                            << "";
    QTest::newRow("search") << "search"
                            << "记录集没打开！"
                            << "";
    QTest::newRow("backup") << "backup"
                            << "操作失败！"
                            << "数据库备份成功！！！";
}

void TestUnansweringServer::commandFailsAfterTheBoundWhileTheWindowAnswers()
{
    QFETCH(QString, command);
    QFETCH(QString, failure);
    QFETCH(QString, success);

    // The save's editor is open before the server stops; it stays open on a failure.
    QPointer<RecordEditor> editor;
    if (command == QLatin1String("save")) {
        selectRow(0);
        whenModal<RecordEditor>([&](RecordEditor* opened) {
            editor = opened;
            opened->findChild<QLineEdit*>(QStringLiteral("编辑框2"))->setText(QStringLiteral("13900000000"));
            QVERIFY(m_server->pause());
            Ticker ticker;
            QTest::mouseClick(opened->findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
            QVERIFY(opened->isSaving());
            QVERIFY(!opened->findChild<QPushButton*>(QStringLiteral("按钮1"))->isEnabled());
            // The window goes on ticking while the save waits out the deadline.
            QTRY_VERIFY_WITH_TIMEOUT(!m_prompts.messages().isEmpty(), PgWait::answerMilliseconds + 10000);
            QCOMPARE(m_prompts.messages(), QStringList{failure});
            QVERIFY2(ticker.longestGap() < PgWait::answerMilliseconds / 4,
                     qPrintable(QString::number(ticker.longestGap())));
            QVERIFY(ticker.ticks() > 20);
            QVERIFY(opened->isVisible());

            // The next save, with the server back, goes through.
            m_prompts.reset();
            QVERIFY(m_server->resume());
            QTest::mouseClick(opened->findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!opened->isSaving(), PgWait::connectMilliseconds + 10000);
            QCOMPARE(m_prompts.messages(), QStringList{success});
        });
        m_window->triggerToolbarButton(MainWindow::ChangeButton);
        QTRY_VERIFY_WITH_TIMEOUT(!commands()->isEditorBusy(), 60000);
        QVERIFY(editor.isNull());
        RecordStore reader;
        QVERIFY(reader.openServer(m_server->connectionString(m_database)));
        StoreRows rows = reader.query(QStringLiteral("select count(*) from main_qvzt_com where tel = '13900000000'"));
        QVERIFY(rows.rewind() && rows.moveNext());
        QCOMPARE(rows.integerAt(0), qint64(1));
        return;
    }

    const auto run = [&] {
        if (command == QLatin1String("change")) {
            selectRow(1);
            m_window->triggerToolbarButton(MainWindow::ChangeButton);
        } else if (command == QLatin1String("delete")) {
            selectRow(1);
            m_prompts.queueAnswer(true);
            m_window->triggerToolbarButton(MainWindow::DeleteButton);
        } else if (command == QLatin1String("backup")) {
            m_prompts.queueFileName(m_dir->filePath(QStringLiteral("备份")));
            m_window->triggerToolbarButton(MainWindow::BackupButton);
        } else {
            m_window->fieldBox()->setCurrentText(QStringLiteral("应聘者"));
            m_window->searchTextBox()->setText(QStringLiteral("李四"));
            m_program->workbench().viewCommands().fieldSearch();
        }
    };
    // A list refresh that failed leaves the list marked and tried again while
    // the server stays silent: its end is the mark, not an idle browser.
    const auto listDone = [&] { return !m_program->browser().isRefreshing() || m_program->browser().isLiveBehind(); };
    const auto finished = [&] {
        if (command == QLatin1String("change"))
            return !commands()->isEditorBusy();
        if (command == QLatin1String("delete"))
            return !commands()->isDeleting() && listDone();
        if (command == QLatin1String("backup"))
            return !commands()->isBackingUp();
        return listDone();
    };

    QVERIFY(m_server->pause());
    auto resume = qScopeGuard([this] { m_server->resume(); });
    // No editor may open on a record that could not be read.
    bool opened = false;
    QPointer<QTimer> watch = whenModal<RecordEditor>([&](RecordEditor*) { opened = true; });
    Ticker ticker;
    run();
    QTRY_VERIFY_WITH_TIMEOUT(!told().isEmpty(), PgWait::answerMilliseconds + 10000);
    QTRY_VERIFY_WITH_TIMEOUT(finished(), 20000);
    QVERIFY2(ticker.longestGap() < PgWait::answerMilliseconds / 4, qPrintable(QString::number(ticker.longestGap())));
    QVERIFY(ticker.ticks() > 20);
    QCOMPARE(told().constFirst(), failure);
    QVERIFY(!opened);
    delete watch;
    // The search's list could not be read: it says so rather than show nothing as the table.
    if (command == QLatin1String("search"))
        QVERIFY(m_program->browser().isLiveMarked());

    // Back again: the same command works.
    resume.dismiss();
    QVERIFY(m_server->resume());
    m_prompts.reset();
    QString applicant;
    if (command == QLatin1String("change"))
        whenModal<RecordEditor>([&](RecordEditor* editorShown) {
            applicant = editorShown->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->text();
        });
    // The list may have lost its rows to the failed refresh; read it again first.
    if (command != QLatin1String("search") && command != QLatin1String("backup")) {
        m_program->workbench().viewCommands().showStatus(ViewCommands::AllRecords);
        QTRY_VERIFY_WITH_TIMEOUT(!m_program->browser().isRefreshing(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->recordModel()->rowCount(), 3, 20000);
    }
    run();
    QTRY_VERIFY_WITH_TIMEOUT(finished(), 20000);
    QCOMPARE(told(), success.isEmpty() ? QStringList() : QStringList{success});
    if (command == QLatin1String("change")) {
        QCOMPARE(applicant, QStringLiteral("李四"));
    } else if (command == QLatin1String("delete")) {
        QTRY_COMPARE_WITH_TIMEOUT(m_window->recordModel()->rowCount(), 2, 20000);
    } else if (command == QLatin1String("search")) {
        QTRY_COMPARE_WITH_TIMEOUT(m_window->recordModel()->rowCount(), 1, 20000);
    } else {
        QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("备份.qvzt"))).size() > 0);
    }
}

void TestUnansweringServer::valueListWaitsOnAWorker()
{
    QStringList toldAtFirst;
    qint64 readGap = 0;
    QStringList toldAtSave;
    qint64 writeGap = 0;
    bool stayedOpen = false;
    QStringList toldAtLast;
    int entries = -1;
    selectRow(0);
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        auto* plus = editor->findChild<QPushButton*>(QStringLiteral("超级按钮1"));
        // The list cannot be read: said after the bound, and no window opens.
        QVERIFY(m_server->pause());
        {
            Ticker ticker;
            QTest::mouseClick(plus, Qt::LeftButton);
            QVERIFY(editor->isReadingList());
            QTRY_VERIFY_WITH_TIMEOUT(!editor->isReadingList(), PgWait::answerMilliseconds + 10000);
            readGap = ticker.longestGap();
        }
        toldAtFirst = told();
        m_prompts.reset();
        QVERIFY(m_server->resume());

        whenModal<ValueListWindow>([&](ValueListWindow* window) {
            window->findChild<QPlainTextEdit*>(QStringLiteral("编辑框1"))->setPlainText(QStringLiteral("甲\n乙"));
            auto* save = window->findChild<QPushButton*>(QStringLiteral("按钮1"));
            // A write the server does not answer: no message, the window and its text stay.
            QVERIFY(m_server->pause());
            {
                Ticker ticker;
                QTest::mouseClick(save, Qt::LeftButton);
                QVERIFY(window->isSaving());
                QTRY_VERIFY_WITH_TIMEOUT(!window->isSaving(), PgWait::answerMilliseconds + 10000);
                writeGap = ticker.longestGap();
            }
            toldAtSave = told();
            stayedOpen = window->isVisible();
            QVERIFY(m_server->resume());
            QTest::mouseClick(save, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!window->isSaving(), PgWait::connectMilliseconds + 10000);
        });
        QTest::mouseClick(plus, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!editor->isReadingList(), 30000);
        toldAtLast = told();
        entries = editor->comboBox(RecordEditor::ZtBox)->count();
    });
    m_window->triggerToolbarButton(MainWindow::ChangeButton);
    QTRY_VERIFY_WITH_TIMEOUT(!commands()->isEditorBusy(), 90000);

    QCOMPARE(toldAtFirst, QStringList{QStringLiteral("操作失败！")});
    QVERIFY2(readGap < PgWait::answerMilliseconds / 4, qPrintable(QString::number(readGap)));
    QCOMPARE(toldAtSave, QStringList());
    QVERIFY(stayedOpen);
    QVERIFY2(writeGap < PgWait::answerMilliseconds / 4, qPrintable(QString::number(writeGap)));
    QCOMPARE(toldAtLast, QStringList{QStringLiteral("保存主体成功！")});
    // The record's own 甲 is on the list now, so the box holds the two entries.
    QCOMPARE(entries, 2);
}

void TestUnansweringServer::newEditorWaitsOnceForItsLists()
{
    QVERIFY(m_server->pause());
    auto resume = qScopeGuard([this] { m_server->resume(); });
    qint64 shownAfter = -1;
    int entries = -1;
    QElapsedTimer waited;
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        shownAfter = waited.elapsed();
        entries = editor->comboBox(RecordEditor::ZtBox)->count();
    });
    Ticker ticker;
    waited.start();
    m_window->triggerToolbarButton(MainWindow::AddButton);
    QVERIFY(commands()->isEditorBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!commands()->isEditorBusy(), 3 * PgWait::answerMilliseconds + 10000);
    QVERIFY2(ticker.longestGap() < PgWait::answerMilliseconds / 4, qPrintable(QString::number(ticker.longestGap())));
    // The first list out of reach stands for all three: one deadline, not three.
    QVERIFY2(shownAfter >= 0 && shownAfter < PgWait::answerMilliseconds + PgWait::connectMilliseconds,
             qPrintable(QString::number(shownAfter)));
    QCOMPARE(entries, 0);
    QVERIFY(told().isEmpty());
}

QTEST_MAIN(TestUnansweringServer)
#include "tst_UnansweringServer.moc"
