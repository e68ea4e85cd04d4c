#include <QAction>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "RecordRows.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "WorkbookReadBack.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "exchange/ImportCommands.h"
#include "exchange/XlsxImporter.h"

using Kind = ScriptedPrompts::Kind;

// The Excel entries of the export and import menu, in the window.
class TestWorkbookCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void entriesFollowTheCsvOnes();
    void exportWritesTheViewOrTheSelection_data();
    void exportWritesTheViewOrTheSelection();
    void importAppliesAndCounts_data();
    void importAppliesAndCounts();
    void refusedWorkbookTellsWhyAndWritesNothing();
    void undoAfterConfirmation_data();
    void undoAfterConfirmation();
    void failedUndoCanBeTriedAgain_data();
    void failedUndoCanBeTriedAgain();

private:
    // The window over the three records, on the engine's database.
    void openOn(TestDatabase::Engine engine);
    void waitIdle();
    ImportCommands* commands() const { return &m_fx->workbench().importCommands(); }
    // The applicants of the workbook's data rows, top to bottom.
    static QStringList applicantsIn(const QString& path);
    bool runImport(const QString& path);

    ScriptedPrompts m_prompts;
    std::unique_ptr<WindowFixture> m_fx;
    TestDatabase* m_data = nullptr;    // m_fx's
    std::unique_ptr<QTemporaryDir> m_files;
    MainWindow* m_window = nullptr;  // m_fx's, from open() on
};

void TestWorkbookCommands::init()
{
    openOn(TestDatabase::Engine::Embedded);
}

void TestWorkbookCommands::openOn(TestDatabase::Engine engine)
{
    m_fx.reset();
    m_fx = std::make_unique<WindowFixture>(m_prompts, engine);
    m_data = &m_fx->data();
    QVERIFY(m_data->isValid());
    m_data->add("2024-03-05", "Alpha公司", "邀1", "张三", "13800001111", "面1", "是", "迟到\r\n两次", "否");
    m_data->add("2023-12-31", "主体乙", "邀2", "李四", "13912345678", "面2", QVariant(), "a,b", "是");
    m_data->add("2022-06-01", "主体丙", "邀3", "王五", "021-5555", "面3", "否", "", "");
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_fx->open());
    m_window = &m_fx->window();
    waitIdle();
    QVERIFY(commands());
}

void TestWorkbookCommands::cleanup()
{
    m_fx.reset();
    m_window = nullptr;
    m_data = nullptr;
    m_files.reset();
    m_prompts.reset();
}

void TestWorkbookCommands::waitIdle()
{
    QVERIFY(m_fx->waitIdle());
}

QStringList TestWorkbookCommands::applicantsIn(const QString& path)
{
    QStringList applicants;
    const QJsonArray rows = readWorkbookBack(path).value(QStringLiteral("rows")).toArray();
    for (qsizetype row = 1; row < rows.size(); ++row)
        applicants << rows.at(row).toArray().at(5).toString();
    return applicants;
}

bool TestWorkbookCommands::runImport(const QString& path)
{
    m_prompts.queueFileName(path);
    QSignalSpy finished(commands(), &ImportCommands::importFinished);
    m_window->importWorkbookAction()->trigger();
    if (!finished.wait(30000))
        return false;
    waitIdle();
    return true;
}

void TestWorkbookCommands::entriesFollowTheCsvOnes()
{
    const QList<QAction*> actions = m_window->exchangeMenu()->actions();
    QStringList texts;
    for (QAction* action : actions) {
        if (!action->isSeparator())
            texts << action->text();
    }
    QCOMPARE(texts, (QStringList{"导出当前的信息", "导出选中的信息", "导入CSV表格", "导出为Excel…", "从Excel导入…",
                                 "预览导入…", "撤销上次导入", "导出日历…"}));
    QVERIFY(!m_window->undoImportAction()->isEnabled());
}

void TestWorkbookCommands::exportWritesTheViewOrTheSelection_data()
{
    QTest::addColumn<QList<int>>("selectedRows");
    QTest::addColumn<QStringList>("applicants");

    // The list shows the oldest date first.
    QTest::newRow("one row selected: the whole view") << QList<int>{1} << QStringList{"王五", "李四", "张三"};
    QTest::newRow("two rows selected: those rows") << QList<int>{0, 2} << QStringList{"王五", "张三"};
}

void TestWorkbookCommands::exportWritesTheViewOrTheSelection()
{
    QFETCH(QList<int>, selectedRows);
    QFETCH(QStringList, applicants);

    QTableView* list = m_window->recordList();
    list->clearSelection();
    for (const int row : selectedRows)
        list->selectionModel()->select(list->model()->index(row, 1),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QString path = m_files->filePath(QStringLiteral("导出.xlsx"));
    m_prompts.queueFileName(path);
    m_window->exportWorkbookAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!m_prompts.shown().isEmpty() && m_prompts.shown().constLast().kind == Kind::Notice,
                             20000);
    QCOMPARE(m_prompts.shown().constLast().text, QStringLiteral("导出文档成功！"));
    waitIdle();

    const ScriptedPrompts::Shown& dialog = m_prompts.shown().constFirst();
    QCOMPARE(dialog.kind, Kind::ChooseFile);
    QCOMPARE(dialog.file.filter, QStringLiteral("Excel工作簿 (*.xlsx)"));
    QCOMPARE(dialog.file.defaultSuffix, QStringLiteral("xlsx"));
    QVERIFY(dialog.file.save);
    QCOMPARE(applicantsIn(path), applicants);
    // The CSV dialog keeps its own last name: none chosen yet in this run.
    m_window->exportViewAction()->trigger();  // cancelled
    QCOMPARE(m_prompts.shown().constLast().kind, Kind::ChooseFile);
    QCOMPARE(m_prompts.shown().constLast().file.filter, QStringLiteral("*.csv (*.csv)"));
    QCOMPARE(m_prompts.shown().constLast().file.fileName, QString());
}

void TestWorkbookCommands::importAppliesAndCounts_data()
{
    QTest::addColumn<bool>("preview");
    QTest::addColumn<bool>("import");
    QTest::newRow("从Excel导入…: straight to the import") << false << true;
    QTest::newRow("预览导入… answered 导入") << true << true;
    QTest::newRow("预览导入… answered 取消: nothing written") << true << false;
}

void TestWorkbookCommands::importAppliesAndCounts()
{
    QFETCH(bool, preview);
    QFETCH(bool, import);
    const QList<QStringList> before = recordRows(m_data->db());
    const QString status = m_window->leftStatus()->text();
    if (preview) {
        m_prompts.queuePreviewAnswer(import);
        m_prompts.queueFileName(QStringLiteral(WORKBOOK_SCRIPTS "/openpyxl-any-order.xlsx"));
        QSignalSpy finished(commands(), &ImportCommands::importFinished);
        m_window->previewImportAction()->trigger();
        QVERIFY(finished.wait(30000));
        waitIdle();
        QCOMPARE(m_prompts.previews().size(), 1);
        QCOMPARE(m_prompts.previews()[0].summaryText(), QStringLiteral("将添加3个，更新0个，失败0个"));
        QCOMPARE(m_prompts.previews()[0].changes.size(), 3);
        QCOMPARE(m_prompts.previews()[0].changes[0].place, 2);  // the sheet's row
    } else {
        QVERIFY(runImport(QStringLiteral(WORKBOOK_SCRIPTS "/openpyxl-any-order.xlsx")));
        QVERIFY(m_prompts.previews().isEmpty());
    }
    // A workbook's counts are told as a workbook's.
    QCOMPARE(m_window->leftStatus()->text(),
             import ? QStringLiteral("【导入Excel】添加成功：3个，失败：0个。更新成功：0个，失败：0个。") : status);
    QCOMPARE(m_data->count(), import ? 6 : 3);
    if (!import)
        QCOMPARE(recordRows(m_data->db()), before);
    QCOMPARE(m_window->recordModel()->rowCount(), import ? 6 : 3);
    QVERIFY(!commands()->isImporting());
    QVERIFY(m_prompts.messages().isEmpty());
}

void TestWorkbookCommands::refusedWorkbookTellsWhyAndWritesNothing()
{
    const QList<QStringList> before = recordRows(m_data->db());
    QVERIFY(runImport(QStringLiteral(WORKBOOK_SCRIPTS "/damaged-xml.xlsx")));
    QCOMPARE(recordRows(m_data->db()), before);
    const ScriptedPrompts::Shown& message = m_prompts.shown().constLast();
    QCOMPARE(message.kind, Kind::Notice);
    QCOMPARE(message.text, XlsxImporter::refusalText(XlsxImporter::Result::Damaged));
}

void TestWorkbookCommands::undoAfterConfirmation_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("confirmed") << true;
    QTest::newRow("declined") << false;
}

void TestWorkbookCommands::undoAfterConfirmation()
{
    QFETCH(bool, confirmed);

    // 王小明 is stored: the workbook updates him, adds two, and a colleague changes one of them.
    m_data->add("2020-01-01", "旧", "邀", "王小明", "13800000001", "面", "否", "", "否");
    const QList<QStringList> before = recordRows(m_data->db());
    QVERIFY(runImport(QStringLiteral(WORKBOOK_SCRIPTS "/openpyxl-any-order.xlsx")));
    QVERIFY(m_window->undoImportAction()->isEnabled());
    RecordStore colleague;
    QVERIFY(m_data->connect(colleague));
    QVERIFY(colleague.execute(QStringLiteral("update main_qvzt_com set bs = ? where yps = ?"), {"同事改的", "陈大文"}));
    const QList<QStringList> afterColleague = recordRows(m_data->db());

    m_prompts.queueAnswer(confirmed);
    QSignalSpy finished(commands(), &ImportCommands::undoFinished);
    m_window->undoImportAction()->trigger();
    const ScriptedPrompts::Shown* question = nullptr;
    for (const ScriptedPrompts::Shown& shown : m_prompts.shown()) {
        if (shown.kind == Kind::Question)
            question = &shown;
    }
    QVERIFY(question);
    QCOMPARE(question->text, QStringLiteral("将撤销上次导入：删除其添加的2个信息，恢复其更新的1个信息。"
                                            "导入后被他人修改过的信息不会改动。确定撤销吗？"));
    if (!confirmed) {
        // Starting the undo takes the entry away at once; declined, it stays.
        QVERIFY(m_window->undoImportAction()->isEnabled());
        QCOMPARE(m_prompts.shown().constLast().kind, Kind::Question);
        QCOMPARE(recordRows(m_data->db()), afterColleague);
        return;
    }
    QVERIFY(finished.wait(20000));
    waitIdle();
    QCOMPARE(m_prompts.shown().constLast().text,
             QStringLiteral("已撤销上次导入：删除1个，恢复1个。\n以下1个信息在导入后已被修改，未撤销：\n陈大文（13900000002）"));
    // The rest as before the import; the colleague's record as they left it.
    QList<QStringList> expected = before;
    for (const QStringList& row : afterColleague) {
        if (row.at(4) == QStringLiteral("陈大文"))
            expected << row;
    }
    QCOMPARE(recordRows(m_data->db()), expected);
    QCOMPARE(m_window->recordModel()->rowCount(), expected.size());
    QVERIFY(!m_window->undoImportAction()->isEnabled());
}

void TestWorkbookCommands::failedUndoCanBeTriedAgain_data()
{
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<QString>("fault");  // what meets the undo's first deletion

    QTest::newRow("embedded: a deletion refused") << TestDatabase::Engine::Embedded << "refused";
    QTest::newRow("server: a deletion refused") << TestDatabase::Engine::Server << "refused";
    QTest::newRow("server: the connection ended") << TestDatabase::Engine::Server << "ended";
}

void TestWorkbookCommands::failedUndoCanBeTriedAgain()
{
    QFETCH(TestDatabase::Engine, engine);
    QFETCH(QString, fault);
    openOn(engine);
    const bool onServer = engine == TestDatabase::Engine::Server;

    // 王小明 is stored (the lowest id, restored first); the workbook updates him and adds two.
    m_data->add("2020-01-01", "旧", "邀", "王小明", "13800000001", "面", "否", "", "否");
    const QList<QStringList> before = recordRows(m_data->db());
    QVERIFY(runImport(QStringLiteral(WORKBOOK_SCRIPTS "/openpyxl-any-order.xlsx")));
    const QList<QStringList> imported = recordRows(m_data->db());
    QCOMPARE(imported.size(), before.size() + 2);

    // The server ends the undo's own connection from inside its statement, as
    // an administrator or a restart would.
    RecordStore& db = m_data->db();
    if (!onServer) {
        QVERIFY(db.execute(QStringLiteral("create trigger meet_undo before delete on main_qvzt_com "
                                          "begin select raise(abort, 'refused'); end")));
    } else {
        const QString body = fault == QStringLiteral("ended")
                                 ? QStringLiteral("perform pg_terminate_backend(pg_backend_pid()); return old;")
                                 : QStringLiteral("raise exception 'refused';");
        QVERIFY(db.execute(QStringLiteral("create function meet_undo() returns trigger language plpgsql as $$ begin "
                                          "%1 end $$")
                               .arg(body)));
        QVERIFY(db.execute(QStringLiteral("create trigger meet_undo before delete on main_qvzt_com for each row "
                                          "execute function meet_undo()")));
    }

    m_prompts.queueAnswer(true);
    QSignalSpy finished(commands(), &ImportCommands::undoFinished);
    m_window->undoImportAction()->trigger();
    QVERIFY(finished.wait(20000));
    waitIdle();
    // Said so, nothing taken back, nobody named, and the entry there for another try.
    const ScriptedPrompts::Shown& failure = m_prompts.shown().constLast();
    QCOMPARE(failure.kind, Kind::Error);
    QCOMPARE(failure.text, ImportCommands::undoFailedText());
    QCOMPARE(recordRows(m_data->db()), imported);
    QVERIFY(m_window->undoImportAction()->isEnabled());

    QVERIFY(db.execute(onServer ? QStringLiteral("drop trigger meet_undo on main_qvzt_com")
                                : QStringLiteral("drop trigger meet_undo")));
    m_prompts.queueAnswer(true);
    m_window->undoImportAction()->trigger();
    QVERIFY(finished.wait(20000));
    waitIdle();
    QCOMPARE(m_prompts.shown().constLast().kind, Kind::Notice);
    QCOMPARE(m_prompts.shown().constLast().text, QStringLiteral("已撤销上次导入：删除2个，恢复1个。"));
    QCOMPARE(recordRows(m_data->db()), before);
    QVERIFY(!m_window->undoImportAction()->isEnabled());
}

QTEST_MAIN(TestWorkbookCommands)
#include "tst_WorkbookCommands.moc"
