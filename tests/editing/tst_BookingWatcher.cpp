#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "Accessibility.h"
#include "EditorPlaces.h"
#include "ModalWindow.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "editing/BookingIndex.h"
#include "editing/BookingWatcher.h"
#include "editing/EditorInput.h"
#include "editing/RecordEditor.h"
#include "editing/ValueListFiles.h"

// The clash hint under the editor's date: where it sits, what it says as the
// user picks interviewer and day, and that a save goes through all the same.
class tst_BookingWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void hintFollowsTheChoiceWithoutMovingControls();
    void hintNeverBlocksSaving();
    void mainWindowEditorsCarryTheHint();

private:
    std::unique_ptr<TestDatabase> m_data;
};

void tst_BookingWatcher::init()
{
    m_data = std::make_unique<TestDatabase>();
    QVERIFY(m_data->isValid());
    m_data->add(u"2024-03-05 14:30"_qs, u"华东"_qs, u"刘芳"_qs, u"张三"_qs, u"13800138000"_qs, u"王经理"_qs, u"否"_qs,
                QString(), u"否"_qs);
}

void tst_BookingWatcher::cleanup()
{
    m_data.reset();
}

void tst_BookingWatcher::hintFollowsTheChoiceWithoutMovingControls()
{
    BookingIndex index(m_data->db());
    index.start();
    index.waitForWorker();
    ScriptedPrompts prompts;
    EditorInput input;
    ValueListFiles lists(m_data->programDir());
    RecordEditor editor(m_data->db(), prompts, lists, input, {});
    const QMap<QString, QRect> before = EditorPlaces::of(&editor);
    auto* watcher = new BookingWatcher(&editor, index, 0);
    editor.show();
    QLabel* hint = watcher->hintLabel();
    QVERIFY(!hint->isVisible());

    editor.findChild<QComboBox*>(u"组合框3"_qs)->setEditText(u"王经理"_qs);
    QVERIFY(!hint->isVisible());  // today is not that day
    editor.findChild<QDateEdit*>(u"日期框1"_qs)->setDate(QDate(2024, 3, 5));
    QVERIFY(hint->isVisible());
    QCOMPARE(accessibleName(hint), u"王经理当天已有1个面试：张三 14:30"_qs);
    editor.findChild<QLineEdit*>(u"编辑框1"_qs)->setText(u"张三"_qs);
    editor.findChild<QLineEdit*>(u"编辑框2"_qs)->setText(u"13800138000"_qs);
    QCOMPARE(hint->text(), u"王经理当天已有1个面试：张三 14:30；该应聘者7天内已有预约：同一天"_qs);
    editor.findChild<QComboBox*>(u"组合框3"_qs)->setEditText(u"解主管"_qs);
    QCOMPARE(hint->text(), u"该应聘者7天内已有预约：同一天"_qs);

    QCOMPARE(EditorPlaces::movedOrCovered(&editor, before, hint), QString());
}

void tst_BookingWatcher::hintNeverBlocksSaving()
{
    BookingIndex index(m_data->db());
    index.start();
    index.waitForWorker();
    ScriptedPrompts prompts;
    EditorInput input;
    ValueListFiles lists(m_data->programDir());
    RecordEditor editor(m_data->db(), prompts, lists, input, {});
    auto* watcher = new BookingWatcher(&editor, index, 0);
    editor.findChild<QDateEdit*>(u"日期框1"_qs)->setDate(QDate(2024, 3, 5));
    editor.findChild<QComboBox*>(u"组合框3"_qs)->setEditText(u"王经理"_qs);
    editor.findChild<QLineEdit*>(u"编辑框1"_qs)->setText(u"李四"_qs);
    QVERIFY(!watcher->hintLabel()->text().isEmpty());
    editor.save();
    QTRY_VERIFY(!editor.isSaving());
    QCOMPARE(prompts.messages(), QStringList{u"保存成功！"_qs});
    QCOMPARE(m_data->count(), 2);
    QCOMPARE(index.lookup(u"王经理"_qs, QDate(2024, 3, 5), {}, {}).sameInterviewerTotal, 2);
}

void tst_BookingWatcher::mainWindowEditorsCarryTheHint()
{
    ScriptedPrompts prompts;
    WindowFixture program(m_data->db(), prompts, m_data->programDir());
    QVERIFY(program.open());
    QVERIFY(program.waitIdle());
    QString shown;
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        auto* hint = editor->findChild<QLabel*>(u"bookingHint"_qs);
        QVERIFY(hint);
        auto* date = editor->findChild<QDateEdit*>(u"日期框1"_qs);
        editor->findChild<QComboBox*>(u"组合框3"_qs)->setEditText(u"王经理"_qs);
        // Built on a worker after start; choosing the day again shows it once ready.
        QTRY_VERIFY_WITH_TIMEOUT(
            (date->setDate(QDate(2024, 3, 4)), date->setDate(QDate(2024, 3, 5)), hint->isVisible()), 10000);
        shown = accessibleName(hint);
    });
    program.window().triggerToolbarButton(MainWindow::AddButton);
    QTRY_COMPARE_WITH_TIMEOUT(shown, u"王经理当天已有1个面试：张三 14:30"_qs, 15000);
}

QTEST_MAIN(tst_BookingWatcher)
#include "tst_BookingWatcher.moc"
