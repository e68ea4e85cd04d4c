#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "Accessibility.h"
#include "ModalWindow.h"
#include "WindowFixture.h"
#include "app/HistoryWindow.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "editing/RecordEditor.h"
#include "editing/RecordSave.h"
#include "records/RecordsById.h"
#include "store/ChangeCommand.h"

namespace {

Record person(const QString& date, const QString& applicant, const QString& tel)
{
    return {0, date, "华东公司", "刘芳", applicant, tel, "王经理", "否", QString(), "否"};
}

// The visible texts of one column, top to bottom.
QStringList column(const QTableWidget* table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << table->item(row, column)->text();
    return texts;
}

}  // namespace

using Engine = TestDatabase::Engine;

// "修改历史" from the list's context menu and Ctrl+H on the selected record, and
// from the editor; 恢复到此版本 writes through the editor's save. On the
// embedded file and on the team's server.
class TestHistoryWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();

    void commandShowsTheSelectedRecordsHistory_data();
    void commandShowsTheSelectedRecordsHistory();
    void restoreSavesTheChosenVersion();
    void restoreThatDuplicatesWritesNothing();
    void editorOffersItsRecordsHistory();

private:
    RecordStore& db() { return m_program->store(); }
    RecordSave::Outcome save(EditorMode mode, qint64 id, const Record& values);
    int rowOf(qint64 id) const;
    // As a click selects it.
    void selectRecord(qint64 id);
    Record stored(qint64 id);

    std::unique_ptr<WindowFixture> m_program;
    qint64 m_zhang = 0;  // added 03-05, moved to 03-08, then 03-12, then to number 139
    qint64 m_li = 0;
};

void TestHistoryWindow::initTestCase_data()
{
    TestDatabase::addEngineRows();
}

RecordSave::Outcome TestHistoryWindow::save(EditorMode mode, qint64 id, const Record& values)
{
    const ChangeCommand::Scope command(ChangeCommand::save);
    return RecordSave::save(db(), mode, id, values);
}

Record TestHistoryWindow::stored(qint64 id)
{
    QHash<qint64, Record> found;
    RecordsById::readFull(db(), &id, 1, found);
    return found.value(id);
}

int TestHistoryWindow::rowOf(qint64 id) const
{
    const RecordListModel* model = m_program->window().recordModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->idAt(row) == id)
            return row;
    }
    return -1;
}

void TestHistoryWindow::selectRecord(qint64 id)
{
    MainWindow& window = m_program->window();
    window.recordList()->selectionModel()->select(window.recordModel()->index(rowOf(id), 1),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TestHistoryWindow::init()
{
    QFETCH_GLOBAL(Engine, engine);
    m_program = std::make_unique<WindowFixture>(engine);
    QVERIFY(m_program->open());
    QVERIFY(m_program->waitIdle());
    QCOMPARE(save(EditorMode::Add, 0, person("2024-03-05", "张三", "138")), RecordSave::Outcome::Saved);
    QCOMPARE(save(EditorMode::Add, 0, person("2024-03-06", "李四", "137")), RecordSave::Outcome::Saved);
    StoreRows rows = db().query(QStringLiteral("select id, yps from main_qvzt_com"));
    QVERIFY(rows.start());
    for (rows.moveNext(); !rows.atEnd(); rows.moveNext())
        (rows.textAt(1) == QStringLiteral("张三") ? m_zhang : m_li) = rows.integerAt(0);
    QVERIFY(m_zhang > 0 && m_li > 0);
    for (const char* date : {"2024-03-08", "2024-03-12"})
        QCOMPARE(save(EditorMode::Change, m_zhang, person(date, "张三", "138")), RecordSave::Outcome::Saved);
    QCOMPARE(save(EditorMode::Change, m_zhang, person("2024-03-12", "张三", "139")), RecordSave::Outcome::Saved);
    m_program->browser().refreshNow();
    QVERIFY(m_program->waitIdle());
    QVERIFY(rowOf(m_zhang) >= 0);
}

void TestHistoryWindow::cleanup()
{
    m_program.reset();
}

void TestHistoryWindow::commandShowsTheSelectedRecordsHistory_data()
{
    QTest::addColumn<bool>("byShortcut");
    QTest::newRow("context menu") << false;
    QTest::newRow("Ctrl+H") << true;
}

void TestHistoryWindow::commandShowsTheSelectedRecordsHistory()
{
    QFETCH(bool, byShortcut);
    MainWindow& window = m_program->window();
    QAction* action = window.historyAction();
    QCOMPARE(action->text(), QStringLiteral("修改历史"));
    QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    QVERIFY(window.recordMenu()->actions().contains(action));
    selectRecord(m_zhang);

    bool checked = false;
    whenModal<HistoryWindow>([&](HistoryWindow* history) {
        QTRY_VERIFY(history->table()->rowCount() > 0);
        QCOMPARE(history->recordId(), m_zhang);
        QCOMPARE(history->windowTitle(), QStringLiteral("修改历史"));
        QTableWidget* table = history->table();
        QStringList headers;
        for (int c = 0; c < table->columnCount(); ++c)
            headers << table->horizontalHeaderItem(c)->text();
        QCOMPARE(headers, (QStringList{"时间", "操作者", "操作", "字段", "原值", "新值"}));
        // Newest first: the number, the two dates, then the add's nine fields, its date first.
        QCOMPARE(column(table, HistoryWindow::Field).mid(0, 4), (QStringList{"电话号码", "日期", "日期", "日期"}));
        QCOMPARE(column(table, HistoryWindow::Old).mid(0, 3), (QStringList{"138", "2024-03-08", "2024-03-05"}));
        QCOMPARE(column(table, HistoryWindow::New).mid(0, 3), (QStringList{"139", "2024-03-12", "2024-03-08"}));
        QCOMPARE(table->rowCount(), 3 + 9);
        QVERIFY(column(table, HistoryWindow::How).count(QStringLiteral("保存")) == table->rowCount());
        QVERIFY(!table->item(0, HistoryWindow::Who)->text().isEmpty());
        QCOMPARE(accessibleName(table), QStringLiteral("修改历史"));
        QCOMPARE(accessibleName(history->restoreButton()), QStringLiteral("恢复到此版本"));
        QVERIFY(unnamedInputs(history).isEmpty());
        // Nothing chosen, nothing to restore.
        QVERIFY(!history->restoreButton()->isEnabled());
        table->selectRow(1);
        QVERIFY(history->restoreButton()->isEnabled());
        checked = true;
    });
    window.show();
    window.activateWindow();
    if (byShortcut)
        QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier);
    else
        action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(checked, 15000);
    QVERIFY(m_program->prompts().messages().isEmpty());
}

void TestHistoryWindow::restoreSavesTheChosenVersion()
{
    MainWindow& window = m_program->window();
    selectRecord(m_zhang);
    bool checked = false;
    whenModal<HistoryWindow>([&](HistoryWindow* history) {
        QTableWidget* table = history->table();
        QTRY_VERIFY(table->rowCount() > 0);
        // The line of the first date's move: back to 03-08 with the number 138.
        table->selectRow(2);
        QSignalSpy ended(history, &HistoryWindow::restoreEnded);
        QSignalSpy shown(history, &HistoryWindow::shown);
        history->restoreButton()->click();
        QVERIFY(ended.wait(15000));
        QCOMPARE(ended.first().first().value<RecordSave::Outcome>(), RecordSave::Outcome::Saved);
        // The restore tops its own history.
        QVERIFY(shown.wait(15000));
        QCOMPARE(table->item(0, HistoryWindow::How)->text(), QStringLiteral("恢复"));
        QCOMPARE(column(table, HistoryWindow::New).mid(0, 2), (QStringList{"2024-03-08", "138"}));
        checked = true;
    });
    window.historyAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(checked, 15000);
    QCOMPARE(m_program->prompts().messages(), QStringList{"保存成功！"});
    Record expected = person("2024-03-08", "张三", "138");
    expected.id = m_zhang;
    QCOMPARE(stored(m_zhang), expected);
    // The list follows, as after the editor's save.
    QVERIFY(m_program->waitIdle());
    const int row = rowOf(m_zhang);
    QCOMPARE(window.recordModel()->record(row).tel, QStringLiteral("138"));
}

void TestHistoryWindow::restoreThatDuplicatesWritesNothing()
{
    // 李四 takes 张三's first number meanwhile.
    QCOMPARE(save(EditorMode::Change, m_li, person("2024-03-06", "张三", "138")), RecordSave::Outcome::Saved);
    m_program->browser().refreshNow();
    QVERIFY(m_program->waitIdle());
    MainWindow& window = m_program->window();
    selectRecord(m_zhang);
    int linesBefore = -1;
    int linesAfter = -2;
    whenModal<HistoryWindow>([&](HistoryWindow* history) {
        QTableWidget* table = history->table();
        QTRY_VERIFY(table->rowCount() > 0);
        linesBefore = table->rowCount();
        table->selectRow(1);
        QSignalSpy ended(history, &HistoryWindow::restoreEnded);
        history->restoreButton()->click();
        QVERIFY(ended.wait(15000));
        QCOMPARE(ended.first().first().value<RecordSave::Outcome>(), RecordSave::Outcome::Duplicate);
        QSignalSpy shown(history, &HistoryWindow::shown);
        history->load();
        QVERIFY(shown.wait(15000));
        linesAfter = table->rowCount();
    });
    window.historyAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(linesAfter >= 0, 15000);
    QCOMPARE(m_program->prompts().messages(), QStringList{"该应聘者已存在！请勿重复添加！"});
    QCOMPARE(stored(m_zhang).tel, QStringLiteral("139"));
    QCOMPARE(stored(m_zhang).addtime, QStringLiteral("2024-03-12"));
    QCOMPARE(linesAfter, linesBefore);
}

void TestHistoryWindow::editorOffersItsRecordsHistory()
{
    MainWindow& window = m_program->window();
    selectRecord(m_zhang);
    bool checked = false;
    bool editorClosed = false;
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        auto* button = editor->findChild<QPushButton*>(QStringLiteral("historyButton"));
        QVERIFY(button);
        QVERIFY(button->isVisible());
        QCOMPARE(accessibleName(button), QStringLiteral("修改历史"));
        // Beside the designed controls, not over any of them.
        for (QWidget* other : button->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != button && other->isVisible())
                QVERIFY2(!other->geometry().intersects(button->geometry()), qPrintable(other->objectName()));
        }
        QVERIFY(editor->rect().contains(button->mapTo(editor, button->rect().bottomRight())));
        whenModal<HistoryWindow>([&](HistoryWindow* history) {
            QCOMPARE(history->recordId(), m_zhang);
            QTRY_VERIFY(history->table()->rowCount() > 0);
            history->table()->selectRow(0);
            QSignalSpy ended(history, &HistoryWindow::restoreEnded);
            history->restoreButton()->click();
            QVERIFY(ended.wait(15000));
            checked = true;
        });
        button->click();
        // Its boxes held the version the restore replaced: the editor closes.
        editorClosed = !editor->isVisible();
    });
    window.triggerToolbarButton(MainWindow::ChangeButton);
    QTRY_VERIFY_WITH_TIMEOUT(checked, 15000);
    QTRY_VERIFY(editorClosed);
    // The newest line's version is before the number's change.
    QCOMPARE(stored(m_zhang).tel, QStringLiteral("139"));
    QCOMPARE(m_program->prompts().messages(), QStringList{"保存成功！"});
}

QTEST_MAIN(TestHistoryWindow)
#include "tst_HistoryWindow.moc"
