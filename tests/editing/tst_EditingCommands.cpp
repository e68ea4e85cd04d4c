#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <atomic>

#include "HeldWriteLock.h"
#include "ModalWindow.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "ValueListTableFixture.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "browser/ViewCommands.h"
#include "editing/EditingCommands.h"
#include "editing/RecordEditor.h"
#include "editing/ValueListFile.h"
#include "editing/ValueListTable.h"
#include "common/Clock.h"
#include "common/GbkCodec.h"

namespace {

// Value lists whose reads wait until the test lets them go: a team server slow
// to answer, with nothing left to chance.
class HeldLists final : public ValueListSource {
public:
    // Called on a worker, never on the test's own thread, which could not call letGo() while
    // blocked here. The read is counted before it waits, so reads() shows that one has arrived
    // although it has not returned.
    QString read(const QString& listName, ReadState* state) override
    {
        ++m_reads;
        // Works as a turnstile: the one permit from letGo() lets a waiting read through and is
        // handed straight back, so later reads pass as well. With acquire() alone the second of an
        // editor's three lists would wait for ever.
        m_gate.acquire();
        m_gate.release();
        if (state)
            *state = ReadState::Read;
        // Only 主体 has an entry, and it differs from the records' own values, so a test can tell
        // that the box was filled from here.
        return listName == QStringLiteral("主体") ? QStringLiteral("慢公司\r\n") : QString();
    }
    bool write(const QString&, QStringView) override { return false; }
    void letGo() { m_gate.release(); }
    int reads() const { return m_reads; }

private:
    QSemaphore m_gate;
    // Raised on the worker and read by the test, hence atomic.
    std::atomic_int m_reads{0};
};

}  // namespace

// The editing commands as the user reaches them: the real main window, its
// toolbar buttons and record list, prompts answered from a script.
class TestEditingCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void addButtonOpensEmptyEditor();
    void addedRecordListedUnderCurrentView_data();
    void addedRecordListedUnderCurrentView();
    void listRefreshedBeforeEditorCloses();
    void changeButtonOpensTopSelectedRow();
    void changeWithoutSelectionOpensForAdd();
    void changeOfRecordDeletedSinceTheRefresh();
    void doubleClickOpensThatRow();
    void addKeepsValuesOfLastChange();
    void editorReadsTheListsItIsGiven();
    void editorOpensWhenItsReadsArrive();
    void remarkSanitisedAndShownSoOnReopening();
    void deleteWithoutSelection();
    void deleteSelected_data();
    void deleteSelected();
    void deleteCancelled();
    void failedDeleteReportedPerRow();
    void deleteWaitsOutAnotherProgramOnce_data();
    void deleteWaitsOutAnotherProgramOnce();
    void backupDialogSettings();
    void backupFileName_data();
    void backupFileName();
    void backupCancelled();
    void backupReplacesExistingFile();
    void failedBackupReported();
    void backupWhileRowsAreWritten();

private:
    void waitIdle();
    // The editor opens once its reads arrive; the commands' own wait for it to close.
    void waitEditorClosed();
    // The backup's copy runs on a worker.
    void waitBackupEnded();
    EditingCommands* commands() const { return &m_fx->workbench().editingCommands(); }
    void selectRows(const QList<int>& rows);
    int rowOf(qint64 id) const;
    QList<qint64> listedIds() const;
    void writeList(const QString& name, const QString& text);
    static int countRows(const QString& path, const QString& sql);

    // Owns the window and the database; the two plain pointers below reach into it and are valid
    // only as long as it is.
    std::unique_ptr<WindowFixture> m_fx;
    TestDatabase* m_data = nullptr;  // m_fx's
    ScriptedPrompts m_prompts;
    MainWindow* m_window = nullptr;  // m_fx's, from open() on
};

void TestEditingCommands::init()
{
    // The default name of a backup contains the current date, so the clock is fixed before
    // anything is built. The expected 20240305 then holds on whatever day the tests run.
    Clock::pin(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    m_fx = std::make_unique<WindowFixture>(m_prompts);
    m_data = &m_fx->data();
    QVERIFY(m_data->isValid());
    // ids 1..4, listed newest first: 4, 3, 2, 1.
    m_data->add("2024-03-01", "甲公司", "小王", "张三", "13800001111", "老李", "是", "", "否");
    m_data->add("2024-03-02", "乙公司", "小李", "李四", "13900002222", "老赵", "否", "", "是");
    // The last three values, yndg, bs and yngs, are NULL here. This is the record that shows how a
    // missing mark is displayed and saved.
    m_data->add("2024-03-03", "甲公司", "小王", "王五", "13700003333", "老李", QVariant(), QVariant(), QVariant());
    m_data->add("2024-03-04", "丙公司", "小张", "赵六", "13600004444", "老钱", "是", "备注", "是");
    QVERIFY(m_fx->open());
    m_window = &m_fx->window();
    // The first listing is read in the background. The tests select rows by position, so it has to
    // be complete before they begin.
    waitIdle();
}

void TestEditingCommands::cleanup()
{
    // The fixture goes first, while the prompts it was given are still as the test left them. Only
    // then are the pointers into it cleared and the script emptied for the next test.
    m_fx.reset();
    m_window = nullptr;
    m_data = nullptr;
    m_prompts.reset();
    Clock::unpin();
}

void TestEditingCommands::waitIdle()
{
    QVERIFY(m_fx->waitIdle());
}

void TestEditingCommands::waitEditorClosed()
{
    // Keeps the event loop running while it polls, without which the editor could neither open nor
    // close. The 20 seconds are a limit; the wait ends as soon as the commands are no longer busy.
    QTRY_VERIFY_WITH_TIMEOUT(!commands()->isEditorBusy(), 20000);
}

void TestEditingCommands::waitBackupEnded()
{
    QTRY_VERIFY_WITH_TIMEOUT(!commands()->isBackingUp(), 20000);
}

// Selects whole rows by their position in the list, in the order given. Select without Clear adds
// to what is there, which is why the old selection is dropped first and why {0, 2, 3} ends up as
// three rows.
void TestEditingCommands::selectRows(const QList<int>& rows)
{
    QTableView* list = m_window->recordList();
    list->clearSelection();
    for (int row : rows) {
        list->selectionModel()->select(list->model()->index(row, 1),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// Gives -1 for an id that the current view does not list. The position changes with each refresh,
// so it is asked for again after a save.
int TestEditingCommands::rowOf(qint64 id) const
{
    return int(listedIds().indexOf(id));
}

QList<qint64> TestEditingCommands::listedIds() const
{
    QList<qint64> ids;
    const RecordListModel* model = m_window->recordModel();
    for (int row = 0; row < model->rowCount(); ++row)
        ids.append(model->record(row).id);
    return ids;
}

// Writes a list where the program looks for its local files, in GBK, with CR LF between the
// entries as the callers pass them.
void TestEditingCommands::writeList(const QString& name, const QString& text)
{
    QFile file(ValueListFile::path(m_data->programDir(), name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Gbk::encode(text));
}

// Opens the file through a store of its own, so a backup is judged by what can be read back from
// it. A file that cannot be opened or queried gives -1, which no expected count equals.
int TestEditingCommands::countRows(const QString& path, const QString& sql)
{
    RecordStore db;
    if (!db.open(path, false))
        return -1;
    StoreRows rows = db.query(sql);
    if (!rows.rewind() || !rows.moveNext())
        return -1;
    return int(rows.integerAt(0));
}

void TestEditingCommands::addButtonOpensEmptyEditor()
{
    // A row is selected on purpose: adding must ignore it and leave the applicant empty.
    selectRows({1});
    QString caption;
    QString applicant;
    // Set before the click, since the editor opens during the wait that follows. The callback
    // copies what it needs into locals, because the editor is closed by the time they are
    // compared.
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        caption = editor->windowTitle();
        applicant = editor->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->text();
    });
    QTest::mouseClick(m_window->toolButton(MainWindow::AddButton), Qt::LeftButton);
    waitEditorClosed();
    QCOMPARE(caption, QStringLiteral("新建招聘信息"));
    QCOMPARE(applicant, QString());
    // Closing the editor any other way than by saving writes nothing.
    QCOMPARE(m_data->count(), 4);
    QVERIFY(m_prompts.shown().isEmpty());
}

void TestEditingCommands::addedRecordListedUnderCurrentView_data()
{
    QTest::addColumn<bool>("arrived");
    QTest::addColumn<bool>("listed");

    QTest::newRow("matches the 已到岗 view") << true << true;
    QTest::newRow("hidden by the 已到岗 view") << false << false;
}

void TestEditingCommands::addedRecordListedUnderCurrentView()
{
    QFETCH(bool, arrived);
    QFETCH(bool, listed);
    m_fx->workbench().viewCommands().showStatus(ViewCommands::Arrived);
    waitIdle();
    // Only ids 4 and 1 were stored with 是; id 2 has 否 and id 3 has NULL, and neither counts as
    // arrived.
    QCOMPARE(listedIds(), (QList<qint64>{4, 1}));

    whenModal<RecordEditor>([&](RecordEditor* editor) {
        editor->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText("孙七");
        editor->findChild<QCheckBox*>(QStringLiteral("选择框1"))->setChecked(arrived);
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    });
    m_window->triggerToolbarButton(MainWindow::AddButton);
    waitEditorClosed();
    waitIdle();  // the refresh after a save runs on a worker

    QCOMPARE(m_prompts.messages(), QStringList{"保存成功！"});
    // Asked of the database and not of the list: an unticked record is saved just the same and
    // only the view hides it.
    QCOMPARE(m_data->count("yps = ?", {"孙七"}), 1);
    // The new record gets id 5 and is listed first when it matches the view.
    QCOMPARE(listedIds(), listed ? (QList<qint64>{5, 4, 1}) : (QList<qint64>{4, 1}));
    // Saving must not switch the user back to another view in order to show the new record.
    QCOMPARE(m_fx->browser().state().viewMode, QStringLiteral("已到岗"));
}

void TestEditingCommands::listRefreshedBeforeEditorCloses()
{
    // The refresh starts (the list is emptied for it) while the editor is still
    // open; its rows come from a worker after.
    bool editorOpenAtRefresh = false;
    int refreshes = 0;
    // The flag is set anew at each reset, so it holds the answer for the last one. A reset after
    // the editor had closed would turn it false and fail the test.
    connect(m_window->recordModel(), &QAbstractItemModel::modelReset, this, [&] {
        auto* editor = qobject_cast<RecordEditor*>(QApplication::activeModalWidget());
        editorOpenAtRefresh = editor && editor->isVisible();
    });
    connect(&m_fx->browser(), &RecordBrowser::refreshFinished, this, [&] { ++refreshes; });
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        editor->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText("孙七");
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    });
    m_window->triggerToolbarButton(MainWindow::AddButton);
    waitEditorClosed();
    // The wait above ends with the editor, which may be before the worker's rows are in; the count
    // is therefore polled.
    QTRY_COMPARE(refreshes, 1);
    QVERIFY(editorOpenAtRefresh);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(listedIds().first(), 5);
}

void TestEditingCommands::changeButtonOpensTopSelectedRow()
{
    // Rows 1 and 2 are ids 3 and 2; the lower position wins whatever the order of selecting.
    selectRows({2, 1});
    QString caption, applicant, tel, zt;
    // Starts as true, so the check below also fails if the callback never looks at the box.
    bool arrived = true;
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        caption = editor->windowTitle();
        applicant = editor->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->text();
        tel = editor->findChild<QLineEdit*>(QStringLiteral("编辑框2"))->text();
        zt = editor->comboBox(RecordEditor::ZtBox)->currentText();
        arrived = editor->findChild<QCheckBox*>(QStringLiteral("选择框1"))->isChecked();
        // Only the telephone number is changed, so any other difference in the stored record comes
        // from the save itself.
        editor->findChild<QLineEdit*>(QStringLiteral("编辑框2"))->setText("10000");
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    });
    QTest::mouseClick(m_window->toolButton(MainWindow::ChangeButton), Qt::LeftButton);
    waitEditorClosed();

    QCOMPARE(caption, QStringLiteral("修改招聘信息"));
    QCOMPARE(applicant, QStringLiteral("王五"));
    QCOMPARE(tel, QStringLiteral("13700003333"));
    QCOMPARE(zt, QStringLiteral("甲公司"));
    QVERIFY(!arrived);  // stored NULL
    QCOMPARE(m_data->value(3, "tel"), QStringLiteral("10000"));
    // The record had NULL here. Saving with the box unticked writes 否, so a change can fill this
    // column without the user touching it.
    QCOMPARE(m_data->value(3, "yndg"), QStringLiteral("否"));
    QCOMPARE(m_data->count(), 4);
    waitIdle();
    // Column 7 shows the telephone number. The row is looked up again because the save has
    // refreshed the list.
    QCOMPARE(m_window->recordModel()->cellText(rowOf(3), 7), QStringLiteral("10000"));
}

void TestEditingCommands::changeWithoutSelectionOpensForAdd()
{
    // With nothing selected there is no record to change, and the command opens the editor for a
    // new one instead of refusing.
    m_window->recordList()->clearSelection();
    QString caption;
    QString applicant;
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        caption = editor->windowTitle();
        applicant = editor->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->text();
    });
    m_window->triggerToolbarButton(MainWindow::ChangeButton);
    waitEditorClosed();
    QCOMPARE(caption, QStringLiteral("新建招聘信息"));
    QCOMPARE(applicant, QString());
    auto* commands = &m_fx->workbench().editingCommands();
    QVERIFY(commands);
    // The input outlives the editor and can be examined after it has closed; an id of 0 goes with
    // add mode.
    QCOMPARE(commands->editorInput().mode, EditorMode::Add);
    QCOMPARE(commands->editorInput().row.id, 0);
}

void TestEditingCommands::changeOfRecordDeletedSinceTheRefresh()
{
    // A colleague's or another window's delete after the list was read: the
    // editor still changes that record, and saving says it is gone rather than
    // adding the typed values as a new record.
    selectRows({1});
    // Goes straight to the database, so the list is not refreshed and row 1 still stands for id 3.
    QVERIFY(m_data->db().execute(QStringLiteral("delete from main_qvzt_com where id = ?"), {qint64(3)}));
    QString caption;
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        caption = editor->windowTitle();
        editor->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("新名字"));
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    });
    m_window->triggerToolbarButton(MainWindow::ChangeButton);
    waitEditorClosed();
    QCOMPARE(caption, QStringLiteral("修改招聘信息"));
    QVERIFY(m_prompts.messages().contains(QStringLiteral("该记录已不存在！")));
    // Four records less the deleted one. A fourth would mean that the save had fallen back to
    // adding.
    QCOMPARE(m_data->count(), 3);
    QCOMPARE(m_data->count(QStringLiteral("yps = ?"), {QStringLiteral("新名字")}), 0);
}

void TestEditingCommands::doubleClickOpensThatRow()
{
    QTableView* list = m_window->recordList();
    const int row = rowOf(2);
    // The click needs a point on the screen, so the row is turned into the rectangle of one of its
    // cells and the centre of that is used.
    const QRect cell = list->visualRect(list->model()->index(row, 6));
    QString applicant;
    whenModal<RecordEditor>(
        [&](RecordEditor* editor) { applicant = editor->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->text(); });
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    // The editor opens only when its reads are in, so the value the callback stores is polled for
    // rather than compared at once.
    QTRY_COMPARE(applicant, QStringLiteral("李四"));
}

void TestEditingCommands::addKeepsValuesOfLastChange()
{
    // The lists are chosen so that the two modes differ. 乙公司 is only the beginning of an entry:
    // changing puts it first, adding selects 乙公司总部. 小李 is on its list but after 小李子: changing
    // takes the exact entry, adding takes the earlier one. 老赵 is the same in both.
    writeList("主体", "丙公司\r\n乙公司总部\r\n");
    writeList("邀约者", "小李子\r\n小李\r\n");
    writeList("面试人", "老赵\r\n");

    // Change id 2 (乙公司 / 小李 / 老赵), close without saving, then add.
    selectRows({rowOf(2)});
    QStringList changeShown;
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        for (int box = 0; box < RecordEditor::ListBoxCount; ++box)
            changeShown.append(editor->comboBox(box)->currentText());
    });
    m_window->triggerToolbarButton(MainWindow::ChangeButton);
    waitEditorClosed();
    // The record's own values, even where a longer entry begins with one of them.
    QCOMPARE(changeShown, (QStringList{"乙公司", "小李", "老赵"}));

    // Nothing is selected any more, so the values shown next can only come from the editor that
    // was opened before.
    m_window->recordList()->clearSelection();
    QStringList addShown;
    QString caption;
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        caption = editor->windowTitle();
        for (int box = 0; box < RecordEditor::ListBoxCount; ++box)
            addShown.append(editor->comboBox(box)->currentText());
    });
    m_window->triggerToolbarButton(MainWindow::AddButton);
    waitEditorClosed();
    QCOMPARE(caption, QStringLiteral("新建招聘信息"));
    // The first entry beginning with the record's value; no value put first in add mode.
    QCOMPARE(addShown, (QStringList{"乙公司总部", "小李子", "老赵"}));
    QCOMPARE(m_data->count(), 4);
}

void TestEditingCommands::editorReadsTheListsItIsGiven()
{
    // A local file with a different entry is there as well. If the editor still read the files,
    // 本地公司 would turn up in the box.
    writeList("主体", "本地公司\r\n");
    QVERIFY(ValueListTableFixture::createTable(m_data->db()));
    ValueListTable team(m_data->db());
    // The last entry has no CR LF after it and must still be listed.
    QVERIFY(team.write(QStringLiteral("主体"), u"团队公司\r\n团队二部"));
    m_fx->workbench().editingCommands().setValueLists(team);

    QStringList entries;
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        QComboBox* box = editor->comboBox(RecordEditor::ZtBox);
        for (int i = 0; i < box->count(); ++i)
            entries.append(box->itemText(i));
    });
    m_window->triggerToolbarButton(MainWindow::AddButton);
    waitEditorClosed();
    QCOMPARE(entries, (QStringList{"团队公司", "团队二部"}));
    // The commands go before the lists they were given.
    m_fx->close();
    // Closing has destroyed the window, so the pointer is cleared and not left dangling until
    // cleanup().
    m_window = nullptr;
}

void TestEditingCommands::editorOpensWhenItsReadsArrive()
{
    HeldLists held;
    m_fx->workbench().editingCommands().setValueLists(held);
    QTableView* list = m_window->recordList();
    selectRows({rowOf(2)});

    // Every editor that shows is counted and closed, a second one too.
    QList<QPointer<RecordEditor>> editors;
    QStringList applicants;
    QTimer closer;
    closer.setInterval(5);
    connect(&closer, &QTimer::timeout, this, [&] {
        auto* editor = qobject_cast<RecordEditor*>(QApplication::activeModalWidget());
        if (!editor)
            return;
        editors.append(editor);
        QComboBox* zt = editor->comboBox(RecordEditor::ZtBox);
        // Builds one text from the applicant and the entries of the 主体 box, here 李四, then 乙公司 put
        // first, then 慢公司 from the held list. One comparison then covers both the row and the
        // lists.
        QString shown = editor->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->text();
        for (int i = 0; i < zt->count(); ++i)
            shown += u'/' + zt->itemText(i);
        applicants.append(shown);
        // Ends the modal editor without saving, which lets the commands become free again.
        editor->reject();
    });
    closer.start();
    // Counts turns of the event loop. It would stand still if the window's own thread were waiting
    // for the lists.
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(1);
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    ticker.start();
    QSignalSpy closed(commands(), &EditingCommands::editorClosed);

    m_window->triggerToolbarButton(MainWindow::ChangeButton);
    // Busy from the press on, although no editor is visible yet. This state is what the two
    // attempts below run into.
    QVERIFY(commands()->isEditorBusy());
    // Pressed again and a double click on another row while the read is on its way.
    m_window->triggerToolbarButton(MainWindow::ChangeButton);
    const QRect cell = list->visualRect(list->model()->index(rowOf(1), 6));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    // One and not three: the lists are read one after the other, and the first is still held at
    // the gate.
    QTRY_COMPARE(held.reads(), 1);
    // The window answers while the read waits: its timers tick, nothing is open.
    QTRY_VERIFY(ticks > 50);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(m_window->cursor().shape(), Qt::BusyCursor);
    // The closer would have recorded an editor that showed even briefly, which a look at the
    // active window alone could miss.
    QVERIFY(editors.isEmpty());

    held.letGo();
    waitEditorClosed();
    // Had the second press or the double click been queued instead of ignored, another editor
    // would follow this one.
    QCOMPARE(closed.count(), 1);
    // One editor, on the row selected when 修改 was pressed, with the lists it read
    // (the record's own 主体 first, as it is not on the list).
    QCOMPARE(applicants, QStringList{QStringLiteral("李四/乙公司/慢公司")});
    // One read for each of the three lists, so the ignored presses did not start reads of their
    // own either.
    QCOMPARE(held.reads(), 3);
    QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
    // A later press opens the next one.
    m_window->triggerToolbarButton(MainWindow::ChangeButton);
    // Needs no second letGo(), because the permit was handed back and these reads pass at once.
    waitEditorClosed();
    QCOMPARE(closed.count(), 2);
    QCOMPARE(editors.size(), 2);
    // The commands go before the lists they were given.
    m_fx->close();
    m_window = nullptr;
}

void TestEditingCommands::remarkSanitisedAndShownSoOnReopening()
{
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        editor->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText("孙七");
        // Holds each character the sanitiser deals with: the double quotes are dropped, the
        // apostrophe becomes ’, the comma ， and the equals sign 〓.
        editor->findChild<QPlainTextEdit*>(QStringLiteral("编辑框3"))->setPlainText("he said \"it's 1,2=3\"");
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    });
    m_window->triggerToolbarButton(MainWindow::AddButton);
    waitEditorClosed();
    const QString stored = QStringLiteral("he said it’s 1，2〓3");
    QCOMPARE(m_data->value(5, "bs"), stored);
    waitIdle();
    // Column 10 shows the remark. The list must agree with the database, not with what was typed.
    QCOMPARE(m_window->recordModel()->cellText(rowOf(5), 10), stored);

    selectRows({rowOf(5)});
    QString shown;
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        shown = editor->findChild<QPlainTextEdit*>(QStringLiteral("编辑框3"))->toPlainText();
    });
    m_window->triggerToolbarButton(MainWindow::ChangeButton);
    waitEditorClosed();
    // Nothing is turned back for editing: the user sees the replaced characters.
    QCOMPARE(shown, stored);
}

void TestEditingCommands::deleteWithoutSelection()
{
    m_window->recordList()->clearSelection();
    QSignalSpy refreshes(&m_fx->browser(), &RecordBrowser::refreshFinished);
    QTest::mouseClick(m_window->toolButton(MainWindow::DeleteButton), Qt::LeftButton);
    // Only the notice appears; the question whether to delete is not asked when there is nothing
    // to delete.
    QCOMPARE(m_prompts.shown().size(), 1);
    QCOMPARE(m_prompts.shown()[0].kind, ScriptedPrompts::Kind::Notice);
    QCOMPARE(m_prompts.shown()[0].title, QStringLiteral("Zelkor提醒您："));
    QCOMPARE(m_prompts.shown()[0].text, QStringLiteral("至少选择一个信息才能删除！"));
    QCOMPARE(m_data->count(), 4);
    QCOMPARE(refreshes.count(), 0);
}

void TestEditingCommands::deleteSelected_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QList<qint64>>("left");

    // Positions 0 to 3 hold ids 4, 3, 2 and 1. Row 1 is therefore id 3, and rows 0, 2 and 3 are
    // ids 4, 2 and 1, which leaves id 3 alone in the second case.
    QTest::newRow("one") << QList<int>{1} << "您确定要删除选择好的这1个信息吗？" << QList<qint64>{4, 2, 1};
    QTest::newRow("three, not adjacent") << QList<int>{0, 2, 3} << "您确定要删除选择好的这3个信息吗？"
                                         << QList<qint64>{3};
}

void TestEditingCommands::deleteSelected()
{
    QFETCH(QList<int>, rows);
    QFETCH(QList<qint64>, left);
    selectRows(rows);
    QSignalSpy refreshes(&m_fx->browser(), &RecordBrowser::refreshFinished);
    // Queued before the trigger, since the question is asked while the command runs and takes its
    // answer from the script.
    m_prompts.queueAnswer(true);
    m_window->triggerToolbarButton(MainWindow::DeleteButton);

    QCOMPARE(m_prompts.shown().size(), 1);
    QCOMPARE(m_prompts.shown()[0].kind, ScriptedPrompts::Kind::Question);
    QCOMPARE(m_prompts.shown()[0].title, QStringLiteral("Zelkor提醒您："));
    QTEST(m_prompts.shown()[0].text, "question");
    // The deletes run on a worker, then one refresh.
    QTRY_COMPARE(refreshes.count(), 1);
    waitIdle();
    QCOMPARE(listedIds(), left);
    QCOMPARE(m_data->count(), int(left.size()));
}

void TestEditingCommands::deleteCancelled()
{
    selectRows({0, 1, 2});
    QSignalSpy refreshes(&m_fx->browser(), &RecordBrowser::refreshFinished);
    m_prompts.queueAnswer(false);
    m_window->triggerToolbarButton(MainWindow::DeleteButton);
    QCOMPARE(m_prompts.messages(), QStringList{"您确定要删除选择好的这3个信息吗？"});
    QCOMPARE(m_data->count(), 4);
    QCOMPARE(refreshes.count(), 0);
    QCOMPARE(listedIds(), (QList<qint64>{4, 3, 2, 1}));
    // The selection survives a refusal, so the user can ask again without choosing the rows anew.
    QCOMPARE(m_window->recordList()->selectionModel()->selectedRows(1).size(), 3);
}

void TestEditingCommands::failedDeleteReportedPerRow()
{
    // Records of 甲公司 (ids 1 and 3) refuse to go.
    QVERIFY(
        m_data->db().execute("create trigger keep before delete on main_qvzt_com when old.zt = '甲公司' "
                             "begin select raise(abort, 'kept'); end"));
    selectRows({0, 1, 2, 3});
    QSignalSpy refreshes(&m_fx->browser(), &RecordBrowser::refreshFinished);
    m_prompts.queueAnswer(true);
    m_window->triggerToolbarButton(MainWindow::DeleteButton);
    QTRY_COMPARE(refreshes.count(), 1);

    // One question, then one error for each record that stayed. The other two, ids 4 and 2, are
    // deleted all the same: a refusal does not stop the rest or undo it.
    QCOMPARE(m_prompts.messages(), (QStringList{"您确定要删除选择好的这4个信息吗？", "操作失败！", "操作失败！"}));
    for (int i : {1, 2}) {
        QCOMPARE(m_prompts.shown()[i].kind, ScriptedPrompts::Kind::Error);
        QCOMPARE(m_prompts.shown()[i].title, QStringLiteral("Zelkor提醒您："));
    }
    // One refresh for the whole batch, whether or not parts of it failed.
    QCOMPARE(refreshes.count(), 1);
    QCOMPARE(listedIds(), (QList<qint64>{3, 1}));
}

void TestEditingCommands::deleteWaitsOutAnotherProgramOnce_data()
{
    QTest::addColumn<int>("letGoAt");  // the delete statement that finds the lock free; 0: none
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QList<qint64>>("left");

    const QString question = QStringLiteral("您确定要删除选择好的这4个信息吗？");
    const QString failed = QStringLiteral("操作失败！");
    QTest::newRow("held throughout") << 0 << QStringList{question, failed, failed, failed, failed}
                                     << QList<qint64>{4, 3, 2, 1};
    QTest::newRow("let go as the third row starts")
        << 3 << QStringList{question, failed, failed} << QList<qint64>{4, 3};
    QTest::newRow("let go as the first row starts") << 1 << QStringList{question} << QList<qint64>{};
}

void TestEditingCommands::deleteWaitsOutAnotherProgramOnce()
{
    // Another program holds the file's write lock: the first row waits it out,
    // and the rows after it are each tried at once, failing while the lock is
    // held and deleted once it is free, each failure told.
    QFETCH(int, letGoAt);
    QFETCH(QStringList, messages);
    QFETCH(QList<qint64>, left);
    HeldWriteLock other(m_data->path());
    QVERIFY(other.isHeld());
    other.releaseAt(m_fx->store(), QStringLiteral("delete from main_qvzt_com"), letGoAt);
    selectRows({0, 1, 2, 3});
    QSignalSpy refreshes(&m_fx->browser(), &RecordBrowser::refreshFinished);
    m_prompts.queueAnswer(true);
    QElapsedTimer took;
    took.start();
    m_window->triggerToolbarButton(MainWindow::DeleteButton);
    QTRY_COMPARE_WITH_TIMEOUT(refreshes.count(), 1, 60000);
    const qint64 elapsed = took.elapsed();

    QCOMPARE(other.started(), 4);
    QCOMPARE(m_prompts.messages(), messages);
    waitIdle();
    QCOMPARE(listedIds(), left);
    other.release();
    QCOMPARE(m_data->count(), int(left.size()));
    // One full wait when the first row met the lock, and never a second one.
    if (letGoAt != 1)
        QVERIFY2(elapsed >= RecordStore::lockWaitMilliseconds, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < 2 * RecordStore::lockWaitMilliseconds, qPrintable(QString::number(elapsed)));
}

void TestEditingCommands::backupDialogSettings()
{
    const QString folder = QDir(m_data->programDir()).filePath("数据库备份");
    // The folder must be missing at first, so that finding it below shows that the command made
    // it.
    QVERIFY(!QFileInfo::exists(folder));
    // No file name is queued, which the script treats as a cancelled dialog; hence a single prompt
    // and no message about the result.
    QTest::mouseClick(m_window->toolButton(MainWindow::BackupButton), Qt::LeftButton);
    waitBackupEnded();

    QCOMPARE(m_prompts.shown().size(), 1);
    const ScriptedPrompts::Shown& shown = m_prompts.shown()[0];
    QCOMPARE(shown.kind, ScriptedPrompts::Kind::ChooseFile);
    QCOMPARE(shown.file.title, QStringLiteral("备份为"));
    QVERIFY(shown.file.save);
    QCOMPARE(shown.file.directory, folder);
    QCOMPARE(shown.file.fileName, QStringLiteral("招聘信息管理_20240305"));
    QCOMPARE(shown.file.filter, QStringLiteral("*.qvzt"));
    // The dialog adds no extension by itself. The command does so afterwards, as backupFileName()
    // checks.
    QCOMPARE(shown.file.defaultSuffix, QString());
    QVERIFY(shown.file.confirmOverwrite);
    QVERIFY(QFileInfo(folder).isDir());

    // A second backup on the same day offers the same name.
    m_window->triggerToolbarButton(MainWindow::BackupButton);
    waitBackupEnded();
    QCOMPARE(m_prompts.shown()[1].file.fileName, QStringLiteral("招聘信息管理_20240305"));
}

void TestEditingCommands::backupFileName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");

    QTest::newRow("no extension") << "备份"
                                  << "备份.qvzt";
    QTest::newRow("ends with .qvzt") << "备份.qvzt"
                                     << "备份.qvzt";
    QTest::newRow("capitals") << "备份.QVZT"
                              << "备份.QVZT.qvzt";
}

void TestEditingCommands::backupFileName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QTemporaryDir target;
    m_prompts.queueFileName(target.filePath(chosen));
    m_window->triggerToolbarButton(MainWindow::BackupButton);
    waitBackupEnded();

    // The file dialog comes first and the result second, so index 1 is the message.
    QCOMPARE(m_prompts.shown().size(), 2);
    QCOMPARE(m_prompts.shown()[1].kind, ScriptedPrompts::Kind::Notice);
    QCOMPARE(m_prompts.shown()[1].title, QStringLiteral("恭喜"));
    QCOMPARE(m_prompts.shown()[1].text, QStringLiteral("数据库备份成功！！！"));
    // Lists hidden files too: the folder must hold the backup under its expected name and no
    // temporary file beside it.
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{written});
    QCOMPARE(countRows(target.filePath(written), "select count(*) from main_qvzt_com"), 4);
}

void TestEditingCommands::backupCancelled()
{
    m_window->triggerToolbarButton(MainWindow::BackupButton);
    waitBackupEnded();
    QCOMPARE(m_prompts.shown().size(), 1);
    QCOMPARE(m_prompts.shown()[0].kind, ScriptedPrompts::Kind::ChooseFile);
    QCOMPARE(QDir(m_data->programDir()).entryList(QStringList{"*.qvzt"}, QDir::Files), QStringList());
    QCOMPARE(QDir(m_data->programDir()).filePath("数据库备份"), m_prompts.shown()[0].file.directory);
    // The suggested folder is made before the dialog opens and stays after cancelling, but nothing
    // is written into it.
    QCOMPARE(QDir(m_prompts.shown()[0].file.directory).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestEditingCommands::backupReplacesExistingFile()
{
    QTemporaryDir target;
    const QString path = target.filePath("旧备份.qvzt");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Not a database on purpose. The old content has to be replaced as a whole, as a copy written
    // into this file could not be opened afterwards.
    old.write("not a database, and longer than nothing");
    old.close();

    m_prompts.queueFileName(path);
    m_window->triggerToolbarButton(MainWindow::BackupButton);
    waitBackupEnded();
    QCOMPARE(m_prompts.messages(), QStringList{"数据库备份成功！！！"});
    QCOMPARE(countRows(path, "select count(*) from main_qvzt_com"), 4);
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"旧备份.qvzt"});
}

void TestEditingCommands::failedBackupReported()
{
    QTemporaryDir target;
    // A folder of that name stands where the file should go.
    QVERIFY(QDir(target.path()).mkdir("占用.qvzt"));
    m_prompts.queueFileName(target.filePath("占用.qvzt"));
    m_window->triggerToolbarButton(MainWindow::BackupButton);
    waitBackupEnded();

    QCOMPARE(m_prompts.shown().size(), 2);
    QCOMPARE(m_prompts.shown()[1].kind, ScriptedPrompts::Kind::Error);
    QCOMPARE(m_prompts.shown()[1].title, QStringLiteral("Zelkor提醒您："));
    QCOMPARE(m_prompts.shown()[1].text, QStringLiteral("操作失败！"));
    // The failure must leave what stood at the target untouched.
    QVERIFY(QFileInfo(target.filePath("占用.qvzt")).isDir());
    // Nothing half-written is left beside it.
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // Nor can the database be backed up onto itself.
    m_prompts.reset();
    m_prompts.queueFileName(m_data->path());
    m_window->triggerToolbarButton(MainWindow::BackupButton);
    waitBackupEnded();
    QCOMPARE(m_prompts.messages(), QStringList{"操作失败！"});
    // The live database is source and target at once here, so its records are counted to see that
    // the refused attempt did not empty it.
    QCOMPARE(m_data->count(), 4);
}

void TestEditingCommands::backupWhileRowsAreWritten()
{
    // Enough rows that the copy takes a while, in one statement.
    QVERIFY(
        m_data->db().execute("insert into main_qvzt_com (addtime, yps, tel) "
                             "with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) "
                             "select '2024-01-01', 'pre' || i, i from n"));
    // The 20000 rows just added and the four of init(), 20004 in all.
    const int preset = m_data->count();

    std::atomic<int> committed = 0;
    std::atomic_bool stop = false;
    RecordStore& db = m_data->db();
    // Writes through the same store as the window until it is told to stop or an insert fails. The
    // lambda holds references to locals of this test, so the thread must have ended before they go
    // out of scope.
    QThread* writer = QThread::create([&] {
        for (int i = 0; !stop; ++i) {
            if (!db.execute("insert into main_qvzt_com (addtime, yps, tel) values (?, ?, ?)",
                            {QStringLiteral("2024-03-05"), QStringLiteral("w%1").arg(i), QString::number(i)}))
                break;
            // Set only after the insert has returned, so the count may lag behind the database by
            // one row but never runs ahead of it.
            committed = i + 1;
        }
    });
    writer->start();
    // Makes sure that the writer is well under way, so the copy really meets concurrent inserts.
    QTRY_VERIFY_WITH_TIMEOUT(committed >= 50, 20000);

    QTemporaryDir target;
    const QString path = target.filePath("并发.qvzt");
    m_prompts.queueFileName(path);
    // Read before the trigger: rows counted here were in the database before the copy began and
    // must all be in it. The count taken after the backup gives the upper limit.
    const int before = committed;
    m_window->triggerToolbarButton(MainWindow::BackupButton);
    waitBackupEnded();
    const int afterBackup = committed;
    // The writer goes on after the copy.
    QTRY_VERIFY_WITH_TIMEOUT(committed > afterBackup, 20000);
    stop = true;
    // Joined before the thread object is deleted, since a QThread must not be destroyed while it
    // is running.
    QVERIFY(writer->wait());
    delete writer;

    QCOMPARE(m_prompts.messages(), QStringList{"数据库备份成功！！！"});
    RecordStore copy;
    QVERIFY(copy.open(path, false));
    StoreRows check = copy.query("PRAGMA integrity_check");
    QVERIFY(check.rewind());
    QVERIFY(check.moveNext());
    QCOMPARE(check.textAt(0), QStringLiteral("ok"));
    check.close();

    // Every row committed before the backup started, and the written rows form
    // an unbroken run w0, w1, ...: the copy is one moment of the database.
    StoreRows written = copy.query("select yps from main_qvzt_com where yps like 'w%' order by id");
    QVERIFY(written.rewind());
    const int copied = written.recordCount();
    QVERIFY2(copied >= before, qPrintable(QStringLiteral("%1 < %2").arg(copied).arg(before)));
    // The writer counts a row just after its commit, so one more may be in.
    QVERIFY(copied <= afterBackup + 1);
    // The ids follow the order of the inserts, so row i must be w followed by i. A gap would mean
    // that the copy had mixed pages from different moments.
    for (int i = 0; written.moveNext(); ++i)
        QCOMPARE(written.textAt(0), QStringLiteral("w%1").arg(i));
    written.close();
    // The four records of init() have other names, so 20004 less 4 leaves the 20000 rows beginning
    // with pre, each of which must be in the copy.
    QCOMPARE(countRows(path, "select count(*) from main_qvzt_com where yps like 'pre%'"), preset - 4);
}

QTEST_MAIN(TestEditingCommands)
#include "tst_EditingCommands.moc"
