#include <QAction>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "TestDatabase.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "app/StatusProgress.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "common/Clock.h"
#include "common/GbkCodec.h"
#include "editing/AutoBackupPolicy.h"
#include "exchange/ImportCommands.h"
#include "exchange/ImportPreviewPrompt.h"
#include "store/RecordWriteLock.h"

namespace {

int countIn(const QString& path)
{
    RecordStore db;
    if (!db.open(path, false))
        return -1;
    StoreRows rows = db.query(QStringLiteral("select id from main_qvzt_com"));
    return rows.rewind() ? rows.recordCount() : -1;
}

// Answers an import's preview from the script, then has the program quit at
// the next event: after the backup's copy has begun, before its answer.
class QuitAfterPreview final : public ImportPreviewPrompt {
public:
    QuitAfterPreview(ScriptedPrompts& script, std::function<void()> quit) : m_script(script), m_quit(std::move(quit))
    {
    }
    bool confirmImport(QWidget* parent, const ImportPreview& preview) override
    {
        const bool answer = m_script.confirmImport(parent, preview);
        QMetaObject::invokeMethod(qApp, m_quit, Qt::QueuedConnection);
        return answer;
    }

private:
    ScriptedPrompts& m_script;
    std::function<void()> m_quit;
};

}  // namespace

// The program quits while its parts still work on workers: the workbench takes
// them down in the reverse order of what they need, so nothing runs on after
// what it uses, and the store, closed last, holds only whole writes.
class TestWorkbench : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void quitWhileAtWork_data();
    void quitWhileAtWork();
    void windowOutlivesItsCommands();

private:
    QString writeImportFile(int lines);

    ScriptedPrompts m_prompts;
    std::unique_ptr<WindowFixture> m_fx;
    TestDatabase* m_data = nullptr;  // m_fx's
    std::unique_ptr<QTemporaryDir> m_files;
};

void TestWorkbench::init()
{
    Clock::pin(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    m_fx = std::make_unique<WindowFixture>(m_prompts);
    m_data = &m_fx->data();
    QVERIFY(m_data->isValid());
    for (int i = 1; i <= 3; ++i)
        QVERIFY(m_data->add(QStringLiteral("2024-03-0%1").arg(i), QStringLiteral("应聘者%1").arg(i)) > 0);
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_fx->open());
    QVERIFY(m_fx->waitIdle());
}

void TestWorkbench::cleanup()
{
    m_fx.reset();
    m_data = nullptr;
    m_files.reset();
    m_prompts.reset();
    Clock::unpin();
}

QString TestWorkbench::writeImportFile(int lines)
{
    QString text =
        QStringLiteral("月份,日期,星期,主体,邀约者,应聘者,电话号码,面试人,是否到岗,备注（未到岗原因）,录用跟踪\r\n");
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("1月份,2024-01-01,周一,主体,邀约,导入%1,%1,面试,是,,否\r\n").arg(i);
    const QString path = m_files->filePath(QStringLiteral("导入.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(Gbk::encode(text)) < 0)
        return QString();
    return path;
}

void TestWorkbench::quitWhileAtWork_data()
{
    QTest::addColumn<QString>("work");
    // 预览导入… reads its file on a worker, then the automatic backup copies on
    // another before the import's lines are written on a third.
    QTest::newRow("preview of an import") << "preview";
    QTest::newRow("backup before an import") << "backup before import";
    QTest::newRow("backup after a preview's 导入") << "backup after preview";
    QTest::newRow("import under way") << "import";
    QTest::newRow("backup before a bulk delete") << "backup before delete";
    QTest::newRow("list refresh under way") << "refresh";
    // The refresh's worker writes the file into the export command, which goes
    // before the list refresh does.
    QTest::newRow("export of the view under way") << "export";
}

void TestWorkbench::quitWhileAtWork()
{
    QFETCH(QString, work);
    const int lines = 400;
    const QString backups = AutoBackupPolicy::folder(m_data->programDir());
    MainWindow& window = m_fx->window();

    if (work == "preview") {
        m_prompts.queueFileName(writeImportFile(lines));
        window.previewImportAction()->trigger();
        // No event has run: the preview's read is still to come when the program quits.
        m_fx->close();
        QCOMPARE(m_prompts.previews().size(), 0);
        QCOMPARE(m_data->count(), 3);
    } else if (work == "backup before import") {
        m_prompts.queueFileName(writeImportFile(lines));
        window.importAction()->trigger();
        // No event has run: the backup's answer is still to come when the program quits.
        m_fx->close();
        QCOMPARE(m_prompts.previews().size(), 0);
        QCOMPARE(m_data->count(), 3);
    } else if (work == "backup after preview") {
        QuitAfterPreview quitting(m_prompts, [this] { m_fx->close(); });
        m_fx->workbench().importCommands().setPreviewPrompt(&quitting);
        m_prompts.queueFileName(writeImportFile(lines));
        window.previewImportAction()->trigger();
        // Answered 导入, the preview hands over to the backup, whose answer is
        // still to come when the program quits.
        QTRY_VERIFY_WITH_TIMEOUT(!m_fx->isOpen(), 20000);
        QCOMPARE(m_prompts.previews().size(), 1);
        QCOMPARE(m_data->count(), 3);
    } else if (work == "import") {
        m_prompts.queueFileName(writeImportFile(lines));
        {
            // Held here, the lock keeps the import's worker before its first line.
            QMutexLocker lock(&RecordWriteLock::mutex());
            // Sent as the import starts, after its backup.
            QSignalSpy started(&m_fx->workbench().importCommands(), &ImportCommands::importProgress);
            window.importAction()->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(!started.isEmpty(), 20000);
        }
        m_fx->close();
        // Stopped between two lines or run to the end: whole lines only, each once.
        const int imported = m_data->count(QStringLiteral("yps like ?"), {QStringLiteral("导入%")});
        QVERIFY2(imported >= 0 && imported <= lines, qPrintable(QString::number(imported)));
        QCOMPARE(m_data->count(QStringLiteral("yps like ? and yngs = ? and tel <> ''"),
                               {QStringLiteral("导入%"), QStringLiteral("否")}),
                 imported);
        QCOMPARE(m_data->count(), 3 + imported);
    } else if (work == "backup before delete") {
        window.recordList()->selectAll();
        m_prompts.queueAnswer(true);
        window.triggerToolbarButton(MainWindow::DeleteButton);
        m_fx->close();
        QCOMPARE(m_data->count(), 3);
    } else if (work == "export") {
        const QString path = m_files->filePath(QStringLiteral("导出.csv"));
        m_prompts.queueFileName(path);
        window.exportViewAction()->trigger();
        QVERIFY(m_fx->browser().isRefreshing());
        m_fx->close();
        // Stopped before the file was whole, or written whole: never in part.
        if (QFile::exists(path)) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll().count("\r\n"), 4);
        }
    } else {
        m_fx->browser().refreshInBackground();
        QVERIFY(m_fx->browser().isRefreshing());
        m_fx->close();
    }
    // A backup the program started was finished, whole, before the store closed.
    const QStringList taken = QDir(backups).entryList(QDir::Files);
    if (work != "preview" && work != "refresh" && work != "export") {
        QCOMPARE(taken.size(), 1);
        QCOMPARE(countIn(QDir(backups).filePath(taken.first())), 3);
    } else {
        QVERIFY(taken.isEmpty());
    }
    // The store still answers, and closes after everything that used it.
    QCOMPARE(m_data->count(), m_data->count(QStringLiteral("id > 0")));
    QVERIFY(m_data->db().isOpen());
    m_data->db().close();
    QVERIFY(!m_data->db().isOpen());
}

// The window stays a moment after the workbench, as at the end of main(): its
// buttons, menu entries and shortcuts then run nothing of what went.
void TestWorkbench::windowOutlivesItsCommands()
{
    m_fx->close();
    MainWindow window;
    {
        const StoreOpening::Opened opened = Workbench::openStore(m_data->db(), m_prompts, m_data->programDir());
        QVERIFY(opened.ok);
        Workbench workbench(m_data->db(), opened, window, m_prompts, m_data->programDir());
        workbench.start();
        QTRY_VERIFY_WITH_TIMEOUT(!workbench.browser().isRefreshing(), 20000);
        QCOMPARE(window.recordModel()->rowCount(), 3);
    }
    window.recordList()->selectAll();
    m_prompts.queueAnswer(true);
    // The two menu buttons only pop up their menus, whose entries follow.
    for (int button : {MainWindow::AddButton, MainWindow::ChangeButton, MainWindow::ChartButton,
                       MainWindow::DeleteButton, MainWindow::BackupButton})
        window.triggerToolbarButton(button);
    for (QAction* action : {window.exportViewAction(), window.exportSelectionAction(), window.importAction(),
                            window.exportWorkbookAction(), window.importWorkbookAction(), window.undoImportAction(),
                            window.effectivenessAction(), window.statusAction(MainWindow::Arrived)})
        action->trigger();
    Q_EMIT window.recordActivated(0);
    QCoreApplication::processEvents();
    QCOMPARE(m_prompts.shown().size(), 0);
    QCOMPARE(m_data->count(), 3);
}

QTEST_MAIN(TestWorkbench)
#include "tst_Workbench.moc"
