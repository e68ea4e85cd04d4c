#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <memory>
#include <thread>

#include "Accessibility.h"
#include "DateTyping.h"
#include "ModalWindow.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "ValueListTableFixture.h"
#include "editing/RecordEditor.h"
#include "store/RecordStore.h"
#include "editing/ValueListFile.h"
#include "editing/ValueListFiles.h"
#include "editing/ValueListTable.h"
#include "editing/ValueListWindow.h"
#include "common/Clock.h"
#include "common/GbkCodec.h"

class TestRecordEditor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void controlsOfTheWindow();
    void everyInputHasAName();
    void captionFollowsMode_data();
    void captionFollowsMode();
    void addStartsEmptyOnToday();
    void weekdayFollowsDatePicker();
    void typedDateIsSaved_data();
    void typedDateIsSaved();
    void changeFillsFromCapturedRow();
    void flagsOpenedFromStoredTexts_data();
    void flagsOpenedFromStoredTexts();
    void unreadableDateIsKept();
    void comboBoxesShowWhatTheyWillSave_data();
    void comboBoxesShowWhatTheyWillSave();
    void noListFilesLeaveBoxesEmpty();
    void typedComboTextIsSavedAsTyped();
    void saveAddsRecord();
    void saveTrimsAndPutsTextBack();
    void blankApplicantDoesNothing();
    void duplicateRefused_data();
    void duplicateRefused();
    void changeSavesAllColumns();
    void changeOfDeletedRecordRefused();
    void remarkLinesStoredWithCrLf();
    void failedWriteKeepsWindowOpen();
    void saveWaitsOnAWorker_data();
    void saveWaitsOnAWorker();
    void valueListSaveReloadsItsBox();
    void colleaguesSavedListIsWhatTheNextEditorOpensWith();
    void oversizeValueListIsRefused();
    void teamListOutOfReachIsNotOpened();

private:
    RecordEditor* makeEditor(EditorMode mode, const CapturedRow& row = {});
    void saveAndWait(RecordEditor* editor);
    void writeList(const QString& name, const QByteArray& bytes);
    // Finds a control by type and object name together. It returns null when either differs, so
    // the layout test checks the pointer before using it, which also tells a missing control from
    // a wrong text or place.
    template <typename T>
    T* child(RecordEditor* editor, const char* name) const
    {
        return editor->findChild<T*>(QString::fromUtf8(name));
    }

    TestDatabase* m_data = nullptr;
    std::unique_ptr<ValueListFiles> m_files;
    ValueListSource* m_lists = nullptr;  // the editor's source: the files unless a case says otherwise
    ScriptedPrompts m_prompts;
    RecordEditor* m_editor = nullptr;
    int m_refreshes = 0;
    qint64 m_savedId = 0;  // what the last refresh was told was saved
    // Whether the editor was still visible when the refresh callback last ran.
    bool m_openAtRefresh = false;
};

void TestRecordEditor::init()
{
    // 5 March 2024 is a Tuesday; the expected date and 周二 in add mode depend on this pin, which
    // must be in place before an editor is built.
    Clock::pin(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
    m_data = new TestDatabase;
    QVERIFY(m_data->isValid());
    m_files = std::make_unique<ValueListFiles>(m_data->programDir());
    m_lists = m_files.get();
    m_refreshes = 0;
    m_openAtRefresh = false;
}

void TestRecordEditor::cleanup()
{
    // The editor goes first because it was built with references to the database connection, the
    // prompts and the list source. Deleting the database or m_files before it would leave it
    // holding dangling references.
    delete m_editor;
    m_editor = nullptr;
    m_lists = nullptr;
    m_files.reset();
    delete m_data;
    m_prompts.reset();
    Clock::unpin();
}

RecordEditor* TestRecordEditor::makeEditor(EditorMode mode, const CapturedRow& row)
{
    delete m_editor;
    m_editor = new RecordEditor(m_data->db(), m_prompts, *m_lists, EditorInput{mode, row}, [this](qint64 savedId) {
        ++m_refreshes;
        m_savedId = savedId;
        m_openAtRefresh = m_editor->isVisible();
    });
    m_editor->show();
    return m_editor;
}

// Clicks the save button and runs the event loop until the editor reports that it is no longer
// saving. When the click starts no save, as with a blank applicant, the condition already holds
// and this returns at once, so callers can use it for that case too.
void TestRecordEditor::saveAndWait(RecordEditor* editor)
{
    QTest::mouseClick(child<QPushButton>(editor, "按钮1"), Qt::LeftButton);
    // The save's statements run on the editor's worker.
    QTRY_VERIFY_WITH_TIMEOUT(!editor->isSaving(), 20000);
}

// Writes the bytes unchanged, so the caller chooses encoding and line ends: Gbk::encode() for
// Chinese entries, a plain literal for ASCII ones. An existing list of that name is replaced.
void TestRecordEditor::writeList(const QString& name, const QByteArray& bytes)
{
    QFile file(ValueListFile::path(m_data->programDir(), name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void TestRecordEditor::controlsOfTheWindow()
{
    RecordEditor* editor = makeEditor(EditorMode::Add);
    // Sizes and places are compared exactly, so any shift in the layout, even by one pixel, fails
    // here and the tables below must change with it.
    QCOMPARE(editor->size(), QSize(337, 475));

    struct Expected {
        const char* name;
        const char* text;
        QRect place;
    };
    const Expected labels[] = {
        {"透明标签1", "日期：", {24, 18, 63, 32}},      {"透明标签3", "主体：", {24, 50, 63, 32}},
        {"透明标签4", "邀约者：", {24, 82, 63, 32}},    {"透明标签5", "应聘者：", {24, 114, 63, 32}},
        {"透明标签6", "联系电话：", {24, 146, 63, 32}}, {"透明标签7", "面试人：", {24, 178, 63, 32}},
        {"透明标签8", "备注：", {24, 265, 63, 32}},
    };
    // QVERIFY2 prints the control's name on failure; without it, a null pointer from this loop
    // would not say which row of the table was meant.
    for (const Expected& e : labels) {
        auto* label = child<QLabel>(editor, e.name);
        QVERIFY2(label, e.name);
        QCOMPARE(label->text(), QString::fromUtf8(e.text));
        QCOMPARE(label->geometry(), e.place);
        // Every input is reachable by its label.
        QVERIFY2(label->buddy(), e.name);
    }
    const Expected buttons[] = {
        {"超级按钮1", "+", {260, 54, 24, 24}},
        {"超级按钮2", "+", {218, 86, 24, 24}},
        {"超级按钮3", "+", {219, 182, 24, 24}},
        {"按钮1", "保存", {168, 360, 136, 72}},
    };
    for (const Expected& e : buttons) {
        auto* button = child<QPushButton>(editor, e.name);
        QVERIFY2(button, e.name);
        QCOMPARE(button->text(), QString::fromUtf8(e.text));
        QCOMPARE(button->geometry(), e.place);
    }
    const Expected checks[] = {{"选择框1", "是否到岗", {24, 368, 80, 24}},
                               {"选择框2", "是否录用跟踪", {24, 400, 104, 24}}};
    for (const Expected& e : checks) {
        auto* box = child<QCheckBox>(editor, e.name);
        QVERIFY2(box, e.name);
        QCOMPARE(box->text(), QString::fromUtf8(e.text));
        QCOMPARE(box->geometry(), e.place);
    }
    QCOMPARE(child<QDateEdit>(editor, "日期框1")->geometry(), QRect(95, 22, 110, 24));
    QCOMPARE(child<QLabel>(editor, "透明标签2")->geometry(), QRect(208, 18, 33, 32));
    QCOMPARE(child<QComboBox>(editor, "组合框1")->geometry(), QRect(95, 56, 162, 20));
    QCOMPARE(child<QComboBox>(editor, "组合框2")->geometry(), QRect(95, 88, 122, 20));
    QCOMPARE(child<QComboBox>(editor, "组合框3")->geometry(), QRect(95, 184, 122, 20));
    QCOMPARE(child<QLineEdit>(editor, "编辑框1")->geometry(), QRect(95, 118, 160, 24));
    QCOMPARE(child<QLineEdit>(editor, "编辑框2")->geometry(), QRect(95, 150, 162, 24));
    QCOMPARE(child<QPlainTextEdit>(editor, "编辑框3")->geometry(), QRect(95, 217, 208, 128));
    for (const char* name : {"组合框1", "组合框2", "组合框3"}) {
        auto* box = child<QComboBox>(editor, name);
        QVERIFY(box->isEditable());
        // Named after their entry by a screen reader, so labelled by their labels.
        QVERIFY(!labelledBy(box).isEmpty());
    }
    // As the default button, it is pressed by Return from a line edit or combo box;
    // typedComboTextIsSavedAsTyped() relies on that.
    QVERIFY(child<QPushButton>(editor, "按钮1")->isDefault());
}

void TestRecordEditor::everyInputHasAName()
{
    // Compares against an empty list instead of testing a count, so a failure shows which inputs
    // have no name.
    QCOMPARE(unnamedInputs(makeEditor(EditorMode::Add)), QStringList());
}

void TestRecordEditor::captionFollowsMode_data()
{
    QTest::addColumn<bool>("change");
    QTest::addColumn<QString>("caption");
    QTest::newRow("add") << false << "新建招聘信息";
    QTest::newRow("change") << true << "修改招聘信息";
}

void TestRecordEditor::captionFollowsMode()
{
    QFETCH(bool, change);
    // The id is set for both rows, though only change mode edits an existing record.
    CapturedRow row;
    row.id = 1;
    // The row is passed in both modes, so the caption has to come from the mode and not from
    // whether a row was captured.
    QTEST(makeEditor(change ? EditorMode::Change : EditorMode::Add, row)->windowTitle(), "caption");
}

void TestRecordEditor::addStartsEmptyOnToday()
{
    // In add mode the captured row only preselects the combo boxes.
    CapturedRow row{7, "2020-01-01", "甲", "乙", "张三", "138", "丙", "是", "备注", "是"};
    RecordEditor* editor = makeEditor(EditorMode::Add, row);
    QCOMPARE(child<QDateEdit>(editor, "日期框1")->date(), QDate(2024, 3, 5));
    QCOMPARE(child<QLabel>(editor, "透明标签2")->text(), QStringLiteral("周二"));
    QCOMPARE(child<QLineEdit>(editor, "编辑框1")->text(), QString());
    QCOMPARE(child<QLineEdit>(editor, "编辑框2")->text(), QString());
    QCOMPARE(child<QPlainTextEdit>(editor, "编辑框3")->toPlainText(), QString());
    QVERIFY(!child<QCheckBox>(editor, "选择框1")->isChecked());
    QVERIFY(!child<QCheckBox>(editor, "选择框2")->isChecked());
}

void TestRecordEditor::weekdayFollowsDatePicker()
{
    RecordEditor* editor = makeEditor(EditorMode::Add);
    auto* picker = child<QDateEdit>(editor, "日期框1");
    auto* weekday = child<QLabel>(editor, "透明标签2");
    // 10 and 16 March 2024 are a Sunday and the following Saturday, the two ends of the week,
    // where a weekday table that is off by one would go wrong.
    picker->setDate(QDate(2024, 3, 10));
    QCOMPARE(weekday->text(), QStringLiteral("周日"));
    picker->setDate(QDate(2024, 3, 16));
    QCOMPARE(weekday->text(), QStringLiteral("周六"));
}

void TestRecordEditor::typedDateIsSaved_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("as shown") << "2024/03/01";
    QTest::newRow("no separators") << "20240301";
    QTest::newRow("dashes, one-digit month and day") << "2024-3-1";
    QTest::newRow("slashes, one-digit month and day") << "2024/3/1";
}

void TestRecordEditor::typedDateIsSaved()
{
    QFETCH(QString, typed);
    RecordEditor* editor = makeEditor(EditorMode::Add);
    QVERIFY(QTest::qWaitForWindowActive(editor));
    auto* picker = child<QDateEdit>(editor, "日期框1");
    QVERIFY(DateTyping::clickSection(picker, 0));
    QTest::keyClicks(picker, typed);
    QCOMPARE(child<QLabel>(editor, "透明标签2")->text(), QStringLiteral("周五"));
    child<QLineEdit>(editor, "编辑框1")->setText("张三");

    saveAndWait(editor);
    QCOMPARE(m_data->count(), 1);
    QCOMPARE(m_data->value(1, "addtime"), QStringLiteral("2024-03-01"));
}

void TestRecordEditor::changeFillsFromCapturedRow()
{
    // 29 February exists only in leap years, and in 2024 it fell on a Thursday. The remark arrives
    // with CR LF, while the text edit hands its lines back separated by LF alone. The two flags
    // differ, so boxes wired the wrong way round are caught.
    CapturedRow row{3, "2024-02-29", "甲", "乙", "张三", "138", "丙", "是", "第一行\r\n第二行", "否"};
    RecordEditor* editor = makeEditor(EditorMode::Change, row);
    QCOMPARE(child<QDateEdit>(editor, "日期框1")->date(), QDate(2024, 2, 29));
    QCOMPARE(child<QLabel>(editor, "透明标签2")->text(), QStringLiteral("周四"));
    QCOMPARE(child<QLineEdit>(editor, "编辑框1")->text(), QStringLiteral("张三"));
    QCOMPARE(child<QLineEdit>(editor, "编辑框2")->text(), QStringLiteral("138"));
    for (const char* name : {"编辑框1", "编辑框2"})
        QCOMPARE(child<QLineEdit>(editor, name)->cursorPosition(), 0);  // a long one shows its beginning
    QCOMPARE(child<QPlainTextEdit>(editor, "编辑框3")->toPlainText(), QStringLiteral("第一行\n第二行"));
    QVERIFY(child<QCheckBox>(editor, "选择框1")->isChecked());
    QVERIFY(!child<QCheckBox>(editor, "选择框2")->isChecked());
    // Values the (missing) lists lack are put first and shown.
    QCOMPARE(editor->comboBox(RecordEditor::ZtBox)->currentText(), QStringLiteral("甲"));
    QCOMPARE(editor->comboBox(RecordEditor::YysBox)->currentText(), QStringLiteral("乙"));
    QCOMPARE(editor->comboBox(RecordEditor::MsrBox)->currentText(), QStringLiteral("丙"));
}

void TestRecordEditor::flagsOpenedFromStoredTexts_data()
{
    // A QVariant, so that one row can hold a real NULL, which is distinct from the empty text.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("saved");

    QTest::newRow("是") << QVariant("是") << true << "是";
    QTest::newRow("否") << QVariant("否") << false << "否";
    QTest::newRow("empty") << QVariant("") << false << "否";
    QTest::newRow("NULL") << QVariant() << false << "否";
    // Only the exact text 是 ticks a box. Anything else opens unticked and is replaced by 否 on
    // saving, so "yes" ends up as 否 even though the user touched nothing.
    QTest::newRow("other text") << QVariant("yes") << false << "否";
}

void TestRecordEditor::flagsOpenedFromStoredTexts()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, checked);
    // The same value goes into both flag columns, so one data row exercises yndg and yngs
    // together.
    const qint64 id = m_data->add("2024-03-01", "甲", "乙", "张三", "138", "丙", stored, "", stored);
    // The list shows NULL as an empty cell; that is what the editor captures.
    const QString cell = m_data->value(id, "yndg");
    RecordEditor* editor =
        makeEditor(EditorMode::Change, CapturedRow{id, "2024-03-01", "甲", "乙", "张三", "138", "丙", cell, "", cell});
    QCOMPARE(child<QCheckBox>(editor, "选择框1")->isChecked(), checked);
    QCOMPARE(child<QCheckBox>(editor, "选择框2")->isChecked(), checked);

    saveAndWait(editor);
    QCOMPARE(m_prompts.messages(), QStringList{"保存成功！"});
    QTEST(m_data->value(id, "yndg"), "saved");
    QTEST(m_data->value(id, "yngs"), "saved");
}

void TestRecordEditor::unreadableDateIsKept()
{
    // The stored text is no date, and the row hands the editor 100-01-01 in its place. The picker
    // must accept the year 100, and the save must write it back without padding: 0100-01-01 would
    // fail the last comparison.
    const qint64 id = m_data->add("不是日期", "张三", "138");
    RecordEditor* editor =
        makeEditor(EditorMode::Change, CapturedRow{id, "100-01-01", "", "", "张三", "138", "", "", "", ""});
    QCOMPARE(child<QDateEdit>(editor, "日期框1")->date(), QDate(100, 1, 1));
    QCOMPARE(child<QLabel>(editor, "透明标签2")->text(), QStringLiteral("周五"));
    saveAndWait(editor);
    QCOMPARE(m_data->value(id, "addtime"), QStringLiteral("100-01-01"));
}

void TestRecordEditor::comboBoxesShowWhatTheyWillSave_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("change");
    QTest::addColumn<QString>("captured");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");

    // 张 D5C5, 三 C8FD, 丰 B7E1.
    const QByteArray zhangsanfeng = QByteArray::fromHex("d5c5c8fdb7e1");
    const QByteArray zhangsan = QByteArray::fromHex("d5c5c8fd");
    // The two modes match differently. With the list 张三丰, 张三 and the value 张三, add mode takes the
    // first entry that begins with the value, index 0, while change mode must not alter the record
    // and picks the equal entry at index 1.
    QTest::newRow("add: first entry beginning with the value")
        << zhangsanfeng + "\r\n" + zhangsan << false << "张三" << QStringList{"张三丰", "张三"} << 0 << "张三丰";
    QTest::newRow("change: the record's own value")
        << zhangsanfeng + "\r\n" + zhangsan << true << "张三" << QStringList{"张三丰", "张三"} << 1 << "张三";
    // Change mode may not lose a value its list lacks. 张三 contains 三 but is not equal to it, so 三
    // is put in at index 0 and shown.
    QTest::newRow("change puts a missing value first") << zhangsan + "\r\n"
                                                       << true << "三" << QStringList{"三", "张三"} << 0 << "三";
    // Add mode has no record to protect, so a value that no entry begins with is dropped: nothing
    // is selected and the text is empty.
    QTest::newRow("add leaves the box empty when nothing matches") << zhangsan + "\r\n"
                                                                   << false << "三" << QStringList{"张三"} << -1 << "";
    // An empty captured value adds no blank entry, even in change mode. The first entry is shown,
    // and that is what a save then writes.
    QTest::newRow("empty value shows the first entry")
        << zhangsan + "\r\nB" << true << "" << QStringList{"张三", "B"} << 0 << "张三";
    QTest::newRow("add with nothing captured yet")
        << QByteArray("A\r\n\r\nB") << false << "" << QStringList{"A", "B"} << 0 << "A";
    QTest::newRow("ASCII case ignored") << QByteArray("Alpha\r\nBeta") << false << "beTA"
                                        << QStringList{"Alpha", "Beta"} << 1 << "Beta";
}

void TestRecordEditor::comboBoxesShowWhatTheyWillSave()
{
    QFETCH(QByteArray, list);
    QFETCH(bool, change);
    QFETCH(QString, captured);
    QFETCH(QStringList, entries);
    QFETCH(int, index);
    QFETCH(QString, text);

    // Must come before makeEditor(), which is when the box gets its entries.
    writeList("面试人", list);
    const qint64 id = m_data->add("2024-03-01", "张三", "138");
    CapturedRow row{id, "2024-03-01", "", "", "张三", "138", captured, "否", "", "否"};
    RecordEditor* editor = makeEditor(change ? EditorMode::Change : EditorMode::Add, row);
    QComboBox* box = child<QComboBox>(editor, "组合框3");
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    QCOMPARE(items, entries);
    QCOMPARE(box->currentIndex(), index);
    QCOMPARE(box->currentText(), text);
    QCOMPARE(box->lineEdit()->cursorPosition(), 0);  // the beginning of a long name is what shows

    // What the box shows is what the record gets.
    if (!change) {
        // A different applicant and telephone from the seeded 张三 and 138, since add mode would
        // otherwise refuse the save as a duplicate. Change mode keeps its captured texts.
        child<QLineEdit>(editor, "编辑框1")->setText("李四");
        child<QLineEdit>(editor, "编辑框2")->setText("139");
    }
    saveAndWait(editor);
    // Ties the display to the store: the text the box showed on opening is the one found in msr,
    // in exactly one record.
    QCOMPARE(m_data->count("msr = ?", {text}), 1);
}

void TestRecordEditor::noListFilesLeaveBoxesEmpty()
{
    RecordEditor* editor = makeEditor(EditorMode::Add);
    for (int box = 0; box < RecordEditor::ListBoxCount; ++box) {
        QCOMPARE(editor->comboBox(box)->count(), 0);
        QCOMPARE(editor->comboBox(box)->currentText(), QString());
    }
    // Opening an editor must not create a missing list file.
    QVERIFY(!QFile::exists(ValueListFile::path(m_data->programDir(), "主体")));
}

void TestRecordEditor::typedComboTextIsSavedAsTyped()
{
    // Both entries begin with Alp, which gives an editable combo box something to complete to. By
    // default Qt also adds typed text as a new entry on Return, and the count of 2 shows that
    // neither happens.
    writeList("主体", "Alpha\r\nAlphabet\r\n");
    RecordEditor* editor = makeEditor(EditorMode::Add);
    QComboBox* box = editor->comboBox(RecordEditor::ZtBox);
    box->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), "Alp");
    // Return with the applicant still empty: the default button's save does nothing.
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->currentText(), QStringLiteral("Alp"));
    child<QLineEdit>(editor, "编辑框1")->setText("张三");
    saveAndWait(editor);
    // Neither completed to an entry nor added to the list.
    QCOMPARE(m_data->count("zt = ?", {"Alp"}), 1);
    QCOMPARE(ValueListFile::read(ValueListFile::path(m_data->programDir(), "主体")),
             QStringLiteral("Alpha\r\nAlphabet\r\n"));
}

void TestRecordEditor::saveAddsRecord()
{
    writeList("主体", Gbk::encode(u"甲公司\r\n乙公司"));
    writeList("邀约者", Gbk::encode(u"小王"));
    RecordEditor* editor = makeEditor(EditorMode::Add);
    child<QDateEdit>(editor, "日期框1")->setDate(QDate(2024, 4, 1));
    // The three boxes are filled in three ways: 主体 by picking index 1, 乙公司; 邀约者 by leaving its
    // first entry, 小王; 面试人 by typing a text when it has no list at all.
    editor->comboBox(RecordEditor::ZtBox)->setCurrentIndex(1);
    editor->comboBox(RecordEditor::MsrBox)->setEditText("老李");
    child<QLineEdit>(editor, "编辑框1")->setText("张三");
    child<QLineEdit>(editor, "编辑框2")->setText("13800001111");
    // Holds the characters that a save rewrites: ' becomes ’, the double quotes are dropped, the
    // comma becomes ， and = becomes 〓. Spaces stay, which gives it’s ok， a〓b.
    child<QPlainTextEdit>(editor, "编辑框3")->setPlainText("it's \"ok\", a=b");
    child<QCheckBox>(editor, "选择框1")->setChecked(true);

    saveAndWait(editor);
    QCOMPARE(m_prompts.shown().size(), 1);
    QCOMPARE(m_prompts.shown()[0].title, QStringLiteral("Zelkor提醒您："));
    QCOMPARE(m_prompts.shown()[0].kind, ScriptedPrompts::Kind::Notice);
    QCOMPARE(m_prompts.shown()[0].text, QStringLiteral("保存成功！"));
    // The list refresh runs while the editor is still open, then it closes.
    QCOMPARE(m_refreshes, 1);
    QVERIFY(m_openAtRefresh);
    QVERIFY(!editor->isVisible());
    QCOMPARE(editor->result(), int(QDialog::Accepted));

    QCOMPARE(m_data->count(), 1);
    // The first record in a new database gets id 1.
    const qint64 id = 1;
    QCOMPARE(m_data->value(id, "addtime"), QStringLiteral("2024-04-01"));
    QCOMPARE(m_data->value(id, "zt"), QStringLiteral("乙公司"));
    QCOMPARE(m_data->value(id, "yys"), QStringLiteral("小王"));
    QCOMPARE(m_data->value(id, "yps"), QStringLiteral("张三"));
    QCOMPARE(m_data->value(id, "tel"), QStringLiteral("13800001111"));
    QCOMPARE(m_data->value(id, "msr"), QStringLiteral("老李"));
    QCOMPARE(m_data->value(id, "yndg"), QStringLiteral("是"));
    QCOMPARE(m_data->value(id, "bs"), QStringLiteral("it’s ok， a〓b"));
    QCOMPARE(m_data->value(id, "yngs"), QStringLiteral("否"));
}

void TestRecordEditor::saveTrimsAndPutsTextBack()
{
    RecordEditor* editor = makeEditor(EditorMode::Add);
    // Added after the editor has opened, so the refusal must come from looking in the store at
    // save time.
    m_data->add("2024-03-01", "张三", "138");
    // The texts mix ordinary spaces with the full-width space U+3000; both kinds have to be
    // trimmed before the duplicate check, or this would be saved as a new applicant.
    child<QLineEdit>(editor, "编辑框1")->setText("　张三 ");
    child<QLineEdit>(editor, "编辑框2")->setText(" 138　");
    saveAndWait(editor);
    // Refused as a duplicate, and the boxes show the trimmed texts.
    QCOMPARE(child<QLineEdit>(editor, "编辑框1")->text(), QStringLiteral("张三"));
    QCOMPARE(child<QLineEdit>(editor, "编辑框2")->text(), QStringLiteral("138"));
    QCOMPARE(m_prompts.messages(), QStringList{"该应聘者已存在！请勿重复添加！"});
}

void TestRecordEditor::blankApplicantDoesNothing()
{
    RecordEditor* editor = makeEditor(EditorMode::Add);
    // Spaces and a full-width space only. The text is trimmed to nothing first, and the save then
    // stops without a message, a refresh or a record, although a telephone is given.
    child<QLineEdit>(editor, "编辑框1")->setText(" 　 ");
    child<QLineEdit>(editor, "编辑框2")->setText("138");
    saveAndWait(editor);
    QCOMPARE(child<QLineEdit>(editor, "编辑框1")->text(), QString());
    QVERIFY(m_prompts.shown().isEmpty());
    QVERIFY(editor->isVisible());
    QCOMPARE(m_refreshes, 0);
    QCOMPARE(m_data->count(), 0);
}

void TestRecordEditor::duplicateRefused_data()
{
    QTest::addColumn<QString>("applicant");
    QTest::addColumn<QString>("tel");
    QTest::addColumn<bool>("refused");

    QTest::newRow("same texts") << "张三"
                                << "13800001111" << true;
    QTest::newRow("same texts in spaces") << "  张三　"
                                          << "　13800001111 " << true;
    // Applicant and telephone together make a duplicate: the same name with 13800002222 is saved
    // as a second record.
    QTest::newRow("another telephone") << "张三"
                                       << "13800002222" << false;
}

void TestRecordEditor::duplicateRefused()
{
    QFETCH(QString, applicant);
    QFETCH(QString, tel);
    QFETCH(bool, refused);
    m_data->add("2024-03-01", "张三", "13800001111");

    RecordEditor* editor = makeEditor(EditorMode::Add);
    child<QLineEdit>(editor, "编辑框1")->setText(applicant);
    child<QLineEdit>(editor, "编辑框2")->setText(tel);
    saveAndWait(editor);

    QCOMPARE(m_prompts.messages(),
             QStringList{refused ? QStringLiteral("该应聘者已存在！请勿重复添加！") : QStringLiteral("保存成功！")});
    QCOMPARE(m_data->count(), refused ? 1 : 2);
    QCOMPARE(editor->isVisible(), refused);
    QCOMPARE(m_refreshes, refused ? 0 : 1);
    // The refresh is told the new record, the newest one.
    if (!refused) {
        StoreRows newest = m_data->db().query("select max(id) from main_qvzt_com");
        QVERIFY(newest.start() && newest.moveNext());
        QCOMPARE(m_savedId, newest.integerAt(0));
    }
}

void TestRecordEditor::changeSavesAllColumns()
{
    const qint64 id = m_data->add("2024-03-01", "甲", "乙", "张三", "138", "丙", "否", "旧", "否");
    const qint64 other = m_data->add("2024-03-02", "甲", "乙", "李四", "139", "丙", "否", "", "否");
    RecordEditor* editor = makeEditor(EditorMode::Change,
                                      CapturedRow{id, "2024-03-01", "甲", "乙", "张三", "138", "丙", "否", "旧", "否"});
    child<QDateEdit>(editor, "日期框1")->setDate(QDate(2024, 5, 6));
    editor->comboBox(RecordEditor::ZtBox)->setEditText("新甲");
    // Becomes the applicant and telephone of the other record: allowed when changing.
    child<QLineEdit>(editor, "编辑框1")->setText("李四");
    child<QLineEdit>(editor, "编辑框2")->setText("139");
    child<QPlainTextEdit>(editor, "编辑框3")->setPlainText("a=b");
    child<QCheckBox>(editor, "选择框2")->setChecked(true);
    saveAndWait(editor);

    QCOMPARE(m_prompts.messages(), QStringList{"保存成功！"});
    QCOMPARE(m_data->count(), 2);
    QCOMPARE(m_data->value(id, "addtime"), QStringLiteral("2024-05-06"));
    QCOMPARE(m_data->value(id, "zt"), QStringLiteral("新甲"));
    QCOMPARE(m_data->value(id, "yys"), QStringLiteral("乙"));
    QCOMPARE(m_data->value(id, "yps"), QStringLiteral("李四"));
    QCOMPARE(m_data->value(id, "tel"), QStringLiteral("139"));
    QCOMPARE(m_data->value(id, "msr"), QStringLiteral("丙"));
    QCOMPARE(m_data->value(id, "yndg"), QStringLiteral("否"));
    QCOMPARE(m_data->value(id, "bs"), QStringLiteral("a〓b"));
    QCOMPARE(m_data->value(id, "yngs"), QStringLiteral("是"));
    QCOMPARE(m_data->value(other, "yps"), QStringLiteral("李四"));
    // The record changed, not the other one of the same applicant now.
    QCOMPARE(m_savedId, id);
}

void TestRecordEditor::changeOfDeletedRecordRefused()
{
    const qint64 id = m_data->add("2024-03-01", "张三", "138");
    RecordEditor* editor =
        makeEditor(EditorMode::Change, CapturedRow{id, "2024-03-01", "", "", "张三", "138", "", "否", "", "否"});
    // The record disappears between opening and saving, as when someone else deletes it. The save
    // has to notice that nothing was updated; it must neither report success nor insert the record
    // again, hence the count of 0.
    QVERIFY(m_data->db().execute("delete from main_qvzt_com where id = ?", {id}));
    saveAndWait(editor);
    QCOMPARE(m_prompts.messages(), QStringList{"该记录已不存在！"});
    QCOMPARE(m_data->count(), 0);
    QVERIFY(editor->isVisible());
    QCOMPARE(m_refreshes, 0);
}

void TestRecordEditor::remarkLinesStoredWithCrLf()
{
    RecordEditor* editor = makeEditor(EditorMode::Add);
    child<QLineEdit>(editor, "编辑框1")->setText("张三");
    auto* remark = child<QPlainTextEdit>(editor, "编辑框3");
    // With the focus here, Return goes to the text edit and starts a new line instead of pressing
    // the default save button. Shift+Return enters a line separator rather than a new paragraph,
    // and both must be stored as CR LF.
    remark->setFocus();
    QTest::keyClicks(remark, "a");
    QTest::keyClick(remark, Qt::Key_Return);
    QTest::keyClicks(remark, "b");
    QTest::keyClick(remark, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(remark, "c");
    saveAndWait(editor);
    QCOMPARE(m_data->value(1, "bs"), QStringLiteral("a\r\nb\r\nc"));
}

void TestRecordEditor::failedWriteKeepsWindowOpen()
{
    // The trigger makes SQLite abort every insert into the table, a way to fail the write itself
    // after the input checks have passed.
    QVERIFY(
        m_data->db().execute("create trigger refuse before insert on main_qvzt_com "
                             "begin select raise(abort, 'refused'); end"));
    RecordEditor* editor = makeEditor(EditorMode::Add);
    child<QLineEdit>(editor, "编辑框1")->setText("张三");
    child<QPlainTextEdit>(editor, "编辑框3")->setPlainText("留着");
    saveAndWait(editor);
    QCOMPARE(m_prompts.messages(), QStringList{"保存失败，请检查输入的内容再重试！"});
    QVERIFY(editor->isVisible());
    QCOMPARE(child<QPlainTextEdit>(editor, "编辑框3")->toPlainText(), QStringLiteral("留着"));
    QCOMPARE(m_refreshes, 0);
}

void TestRecordEditor::saveWaitsOnAWorker_data()
{
    QTest::addColumn<QString>("applicant");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("closeAsked");
    // A close asked for during a save is put off, not dropped. After a refusal the window would
    // stay open, but with a close pending it goes once the message has been shown; after a success
    // it closes either way.
    QTest::addColumn<bool>("openAfter");

    QTest::newRow("saved, closes") << "孙七" << "保存成功！" << false << false;
    QTest::newRow("saved, close asked meanwhile") << "孙七" << "保存成功！" << true << false;
    QTest::newRow("refused, stays open") << "张三" << "该应聘者已存在！请勿重复添加！" << false << true;
    QTest::newRow("refused, then the close asked meanwhile") << "张三" << "该应聘者已存在！请勿重复添加！" << true
                                                             << false;
}

void TestRecordEditor::saveWaitsOnAWorker()
{
    QFETCH(QString, applicant);
    QFETCH(QString, message);
    QFETCH(bool, closeAsked);
    QFETCH(bool, openAfter);
    m_data->add("2024-03-01", "甲", "小王", "张三", "138", "老李", "否", "", "否");

    // Another program on the file holds its write lock until the test lets go.
    RecordStore other;
    QVERIFY(other.open(m_data->path(), false));
    // Two signals order the threads: holding says that the update has run and the lock is taken,
    // letGo tells the holder to finish its transaction.
    QSemaphore holding;
    QSemaphore letGo;
    std::thread holder([&] {
        other.transaction([&] {
            const bool wrote = other.execute(QStringLiteral("update main_qvzt_com set bs = 'held'"));
            holding.release();
            letGo.acquire();
            return wrote;
        });
    });
    // A failed check returns from the test early, and destroying a thread that is still joinable
    // ends the program. The guard wakes the holder and joins it on such a path; declared after the
    // thread and the semaphores, it runs before they are destroyed.
    auto release = qScopeGuard([&] {
        letGo.release();
        holder.join();
    });
    // Without this wait the save could get to the database before the holder does and finish
    // without meeting a lock.
    holding.acquire();

    RecordEditor* editor = makeEditor(EditorMode::Add);
    child<QLineEdit>(editor, "编辑框1")->setText(applicant);
    // The seeded 张三 also has 138, so that applicant is refused as a duplicate while 孙七 with the
    // same telephone is saved.
    child<QLineEdit>(editor, "编辑框2")->setText("138");
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(1);
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    ticker.start();
    QTest::mouseClick(child<QPushButton>(editor, "按钮1"), Qt::LeftButton);
    QVERIFY(editor->isSaving());
    QVERIFY(!child<QPushButton>(editor, "按钮1")->isEnabled());
    // The window answers while the save waits for the lock; a second click does nothing.
    QTRY_VERIFY(ticks > 50);
    QTest::mouseClick(child<QPushButton>(editor, "按钮1"), Qt::LeftButton);
    if (closeAsked)
        editor->reject();
    // Still open with no message, even after reject(): the result is not known yet.
    QVERIFY(editor->isVisible());
    QVERIFY(m_prompts.shown().isEmpty());

    // The guard is dismissed before the join by hand, because joining the same thread twice is an
    // error.
    release.dismiss();
    letGo.release();
    holder.join();
    QTRY_VERIFY_WITH_TIMEOUT(!editor->isSaving(), 20000);
    QCOMPARE(m_prompts.messages(), QStringList{message});
    QCOMPARE(editor->isVisible(), openAfter);
    QVERIFY(child<QPushButton>(editor, "按钮1")->isEnabled());
    // For 孙七 this shows that the second click added no second record, for 张三 that the duplicate
    // was not inserted.
    QCOMPARE(m_data->count("yps = ?", {applicant}), 1);
    // The holder's change was committed, and the waiting save did not overwrite it.
    QCOMPARE(m_data->count("bs = 'held'"), 1);
}

void TestRecordEditor::valueListSaveReloadsItsBox()
{
    writeList("邀约者", Gbk::encode(u"小王\r\n小李\r\n"));
    RecordEditor* editor =
        makeEditor(EditorMode::Change, CapturedRow{1, "2024-03-01", "甲", "小李", "张三", "138", "丙", "否", "", "否"});
    QComboBox* inviter = editor->comboBox(RecordEditor::YysBox);
    QCOMPARE(inviter->currentText(), QStringLiteral("小李"));
    // Unsaved texts are typed into two boxes, to tell the one that is reloaded from the one that
    // must be left alone.
    inviter->setEditText("随手打的");
    editor->comboBox(RecordEditor::ZtBox)->setEditText("不动");

    QString caption;
    QString editText;
    // Set up before the click, so that the callback is ready when the modal window opens and can
    // fill it in and press its button; the test cannot do so from the next statement.
    whenModal<ValueListWindow>([&](ValueListWindow* window) {
        caption = window->windowTitle();
        auto* box = window->findChild<QPlainTextEdit*>(QStringLiteral("编辑框1"));
        editText = box->toPlainText();
        box->setPlainText("小张\n小李");
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    });
    QTest::mouseClick(child<QPushButton>(editor, "超级按钮2"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->isReadingList(), 20000);

    QCOMPARE(caption, QStringLiteral("邀约者管理"));
    QCOMPARE(editText, QStringLiteral("小王\n小李\n"));
    QCOMPARE(m_prompts.messages(), QStringList{"保存邀约者成功！"});
    // Reloaded: the typed text is replaced by the captured value, and the entries are the new list's.
    QCOMPARE(inviter->count(), 2);
    QCOMPARE(inviter->itemText(0), QStringLiteral("小张"));
    QCOMPARE(inviter->currentText(), QStringLiteral("小李"));
    // The other boxes are left alone, and the editor stays open.
    QCOMPARE(editor->comboBox(RecordEditor::ZtBox)->currentText(), QStringLiteral("不动"));
    QVERIFY(editor->isVisible());
}

void TestRecordEditor::oversizeValueListIsRefused()
{
    // Each repeat is at least six bytes long, so one more than the limit divided by six exceeds
    // the limit whatever the remainder. With a limit of 100, that is 17 repeats and at least 102
    // bytes.
    const QByteArray big = QByteArray("名字\r\n").repeated(ValueListFile::maxFileBytes / 6 + 1);
    writeList("面试人", big);
    writeList("主体", Gbk::encode(u"甲\r\n"));
    RecordEditor* editor =
        makeEditor(EditorMode::Change, CapturedRow{1, "2024-03-01", "甲", "小李", "张三", "138", "丙", "否", "", "否"});
    // The refusal is reported while the editor is opening, and opening goes on regardless.
    QCOMPARE(m_prompts.messages(), QStringList{"面试人列表文件超过1MB，无法打开！"});
    QCOMPARE(m_prompts.shown()[0].title, QStringLiteral("Zelkor提醒您："));
    // The box offers the record's own value, the other boxes their lists.
    QCOMPARE(editor->comboBox(RecordEditor::MsrBox)->count(), 1);
    QCOMPARE(editor->comboBox(RecordEditor::MsrBox)->currentText(), QStringLiteral("丙"));
    QCOMPARE(editor->comboBox(RecordEditor::ZtBox)->currentText(), QStringLiteral("甲"));

    // Its window does not open, and the file stays as it was.
    m_prompts.reset();
    bool opened = false;
    whenModal<ValueListWindow>([&](ValueListWindow*) { opened = true; });
    QTest::mouseClick(child<QPushButton>(editor, "超级按钮3"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->isReadingList(), 20000);
    QCOMPARE(m_prompts.messages(), QStringList{"面试人列表文件超过1MB，无法打开！"});
    QVERIFY(!opened);
    QFile file(ValueListFile::path(m_data->programDir(), "面试人"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), big);
}

void TestRecordEditor::colleaguesSavedListIsWhatTheNextEditorOpensWith()
{
    // The team's lists beside the records, and a colleague's own connection to them.
    QVERIFY(ValueListTableFixture::createTable(m_data->db()));
    RecordStore colleagueDb;
    QVERIFY(colleagueDb.open(m_data->path(), false));
    QVERIFY(ValueListTableFixture::prepareConnection(colleagueDb));
    ValueListTable colleagues(colleagueDb);
    ValueListTable mine(m_data->db());
    // The machine's own list file, which the team's editor must neither read nor write.
    writeList("主体", Gbk::encode(u"本地主体\r\n"));

    m_lists = &colleagues;
    RecordEditor* editor = makeEditor(EditorMode::Add);
    // 主体 has a local file with one entry at this point, so a count of 0 shows that the file was
    // not read.
    QCOMPARE(editor->comboBox(RecordEditor::ZtBox)->count(), 0);
    whenModal<ValueListWindow>([&](ValueListWindow* window) {
        window->findChild<QPlainTextEdit*>(QStringLiteral("编辑框1"))->setPlainText("甲公司\n乙公司");
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    });
    QTest::mouseClick(child<QPushButton>(editor, "超级按钮1"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->isReadingList(), 20000);
    QCOMPARE(m_prompts.messages(), QStringList{"保存主体成功！"});
    QCOMPARE(editor->comboBox(RecordEditor::ZtBox)->count(), 2);

    // The second editor reads through another connection than the one that saved, so the entries
    // can only have come from the database. makeEditor() deletes the first editor while its source
    // still exists.
    m_lists = &mine;
    editor = makeEditor(EditorMode::Add);
    QComboBox* box = editor->comboBox(RecordEditor::ZtBox);
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->itemText(0), QStringLiteral("甲公司"));
    QCOMPARE(box->itemText(1), QStringLiteral("乙公司"));
    QCOMPARE(box->currentText(), QStringLiteral("甲公司"));
    // The editor refers to a list source that is local to this function. It has to go before that
    // source does, which is earlier than cleanup() runs.
    delete m_editor;
    m_editor = nullptr;

    QFile file(ValueListFile::path(m_data->programDir(), "主体"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), Gbk::encode(u"本地主体\r\n"));
    QVERIFY(!QFile::exists(ValueListFile::path(m_data->programDir(), "邀约者")));
    QVERIFY(!QFile::exists(ValueListFile::path(m_data->programDir(), "面试人")));
}

void TestRecordEditor::teamListOutOfReachIsNotOpened()
{
    // No table: every list is out of reach, which is not the same as empty.
    ValueListTable team(m_data->db());
    m_lists = &team;
    RecordEditor* editor =
        makeEditor(EditorMode::Change, CapturedRow{1, "2024-03-01", "甲", "小李", "张三", "138", "丙", "否", "", "否"});
    // Opening raises no message for lists it cannot reach; the box falls back on the record's own
    // value.
    QVERIFY(m_prompts.shown().isEmpty());
    QCOMPARE(editor->comboBox(RecordEditor::YysBox)->currentText(), QStringLiteral("小李"));

    bool opened = false;
    // The callback refers to the local flag, so the watch is deleted once the click has been dealt
    // with. QPointer turns null if the timer has already gone, and deleting null does nothing.
    QPointer<QTimer> watch = whenModal<ValueListWindow>([&](ValueListWindow*) { opened = true; });
    QTest::mouseClick(child<QPushButton>(editor, "超级按钮2"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->isReadingList(), 20000);
    delete watch;
    QVERIFY(!opened);
    // A list that is merely empty opens its window, as in the case before this one. Here the
    // button must give an error instead, since an empty window would invite saving over a list
    // that was never read.
    QCOMPARE(m_prompts.messages(), QStringList{"操作失败！"});
    QCOMPARE(m_prompts.shown()[0].kind, ScriptedPrompts::Kind::Error);
    QCOMPARE(m_prompts.shown()[0].title, QStringLiteral("Zelkor提醒您："));
    delete m_editor;
    m_editor = nullptr;
}

// Supplies main(), creates the application and runs the private slots. The class is declared in a
// source file, so its generated moc code has to be included below, after the declaration.
QTEST_MAIN(TestRecordEditor)
#include "tst_RecordEditor.moc"
