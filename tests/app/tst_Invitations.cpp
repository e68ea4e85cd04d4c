#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include "Accessibility.h"
#include "ModalWindow.h"
#include "WindowFixture.h"
#include "app/DaySheetDialog.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordListModel.h"
#include "common/Clock.h"
#include "editing/ValueListFile.h"
#include "editing/ValueListFiles.h"
#include "outreach/InvitationTemplateWindow.h"
#include "outreach/InvitationTexts.h"

// "复制邀约短信" from the list's context menu, its shortcut and the day sheet,
// and the template window's settings kept beside the value lists.
class tst_Invitations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void copiesTheSelectedApplicantsTexts();
    void contextMenuOffersTheCopy();
    void daySheetCopiesItsSelection();
    void templateWindowKeepsEachEntity();

private:
    std::unique_ptr<WindowFixture> m_program;
};

void tst_Invitations::init()
{
    Clock::pin(QDateTime(QDate(2024, 3, 5), QTime(8, 0)));
    m_program = std::make_unique<WindowFixture>();
    ValueListFiles lists(m_program->dataFolder());
    QVERIFY(lists.write(u"主体"_qs, u"华东公司\r\n乐天集团"_qs));
    InvitationTexts::Settings settings;
    settings[u"华东公司"_qs] = {u"浦东1号"_qs, u"021-1234"_qs, u"{应聘者}，{日期}{时间}，{地址}，{联系电话}"_qs};
    QVERIFY(lists.write(InvitationTexts::listName(), InvitationTexts::serialize(settings)));
    TestDatabase& data = m_program->data();
    data.add(u"2024-03-05 14:30"_qs, u"华东公司"_qs, u"刘芳"_qs, u"张三"_qs, u"138"_qs, u"王经理"_qs, u"否"_qs,
             QString(), u"否"_qs);
    data.add(u"2024-03-05"_qs, u"华东公司"_qs, u"刘芳"_qs, u"李四"_qs, u"139"_qs, u"王经理"_qs, u"否"_qs, QString(),
             u"否"_qs);
    data.add(u"2024-03-06"_qs, u"乐天集团"_qs, u"陈静"_qs, u"王五"_qs, u"137"_qs, u"解主管"_qs, u"否"_qs, QString(),
             u"否"_qs);
    QVERIFY(m_program->open());
    QVERIFY(m_program->waitIdle());
}

void tst_Invitations::cleanup()
{
    m_program.reset();
    Clock::unpin();
}

void tst_Invitations::copiesTheSelectedApplicantsTexts()
{
    MainWindow& window = m_program->window();
    QTableView* list = window.recordList();
    RecordListModel* model = window.recordModel();
    // The newest first: 王五, 李四, 张三. Select 李四 and 张三.
    list->selectionModel()->select(QItemSelection(model->index(1, 1), model->index(2, 11)),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QSignalSpy copied(&m_program->workbench().invitations(), &InvitationCommands::copied);
    QGuiApplication::clipboard()->clear();
    window.activateWindow();
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(copied.wait(10000));
    QCOMPARE(QGuiApplication::clipboard()->text(),
             u"李四，2024年3月5日，浦东1号，021-1234\n\n张三，2024年3月5日14:30，浦东1号，021-1234"_qs);
    QCOMPARE(window.leftStatus()->text(), u"已复制2条邀约短信，分别占1、1条短信"_qs);
    QVERIFY(m_program->prompts().messages().isEmpty());
}

void tst_Invitations::contextMenuOffersTheCopy()
{
    MainWindow& window = m_program->window();
    QCOMPARE(window.copyInvitationsAction()->text(), u"复制邀约短信"_qs);
    QCOMPARE(window.copyInvitationsAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    QVERIFY(window.recordMenu()->actions().contains(window.copyInvitationsAction()));
    QCOMPARE(window.recordList()->contextMenuPolicy(), Qt::CustomContextMenu);
    // The menu key and the right button ask the list for its menu alike.
    window.show();
    Q_EMIT window.recordList()->customContextMenuRequested(QPoint(10, 10));
    QTRY_VERIFY(window.recordMenu()->isVisible());
    window.recordMenu()->close();
}

void tst_Invitations::daySheetCopiesItsSelection()
{
    QSignalSpy copied(&m_program->workbench().invitations(), &InvitationCommands::copied);
    QString label;
    whenModal<DaySheetDialog>([&](DaySheetDialog* dialog) {
        QTRY_COMPARE(dialog->shownReads(), 1);
        label = dialog->invitationsButton()->text();
        QVERIFY(!dialog->invitationsButton()->isEnabled());
        dialog->interviewList()->selectAll();
        QVERIFY(dialog->invitationsButton()->isEnabled());
        dialog->invitationsButton()->click();
        QVERIFY(copied.wait(10000));
    });
    m_program->window().daySheetAction()->trigger();
    QCOMPARE(label, u"复制邀约短信"_qs);
    // By time: the one with a date only comes first.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             u"李四，2024年3月5日，浦东1号，021-1234\n\n张三，2024年3月5日14:30，浦东1号，021-1234"_qs);
}

void tst_Invitations::templateWindowKeepsEachEntity()
{
    const QString entitiesBefore = ValueListFile::read(ValueListFile::path(m_program->dataFolder(), u"主体"_qs));
    bool saved = false;
    whenModal<InvitationTemplateWindow>([&](InvitationTemplateWindow* window) {
        QSignalSpy loaded(window, &InvitationTemplateWindow::loaded);
        if (!window->isReady())
            QVERIFY(loaded.wait(10000));
        QCOMPARE(window->entityBox()->currentText(), u"华东公司"_qs);
        QCOMPARE(unnamedInputs(window), QStringList());
        QCOMPARE(accessibleName(window->entityBox()), u"华东公司"_qs);
        QCOMPARE(labelledBy(window->entityBox()).size(), 1);
        QCOMPARE(window->addressBox()->text(), u"浦东1号"_qs);
        window->entityBox()->setCurrentText(u"乐天集团"_qs);
        QCOMPARE(window->addressBox()->text(), QString());
        window->addressBox()->setText(u"北京路2号"_qs);
        window->phoneBox()->setText(u"010-5678"_qs);
        window->templateBox()->setPlainText(u"{应聘者}请到{地址}"_qs);
        QVERIFY(window->previewLabel()->text().startsWith(u"张三请到北京路2号"_qs));
        // Going back and forth keeps both entities' edits.
        window->entityBox()->setCurrentText(u"华东公司"_qs);
        QCOMPARE(window->addressBox()->text(), u"浦东1号"_qs);
        QSignalSpy written(window, &InvitationTemplateWindow::saved);
        window->saveButton()->click();
        QVERIFY(written.wait(10000));
        saved = written.first().first().toBool();
    });
    m_program->window().invitationTemplatesAction()->trigger();
    QVERIFY(saved);
    QCOMPARE(m_program->prompts().messages(), QStringList{u"保存成功！"_qs});
    ValueListFiles lists(m_program->dataFolder());
    const InvitationTexts::Settings back = InvitationTexts::parse(lists.read(InvitationTexts::listName()));
    QCOMPARE(back.value(u"乐天集团"_qs).address, u"北京路2号"_qs);
    QCOMPARE(back.value(u"乐天集团"_qs).phone, u"010-5678"_qs);
    QCOMPARE(back.value(u"华东公司"_qs).phone, u"021-1234"_qs);
    // The value lists keep their own files as they were.
    QCOMPARE(ValueListFile::read(ValueListFile::path(m_program->dataFolder(), u"主体"_qs)), entitiesBefore);
}

QTEST_MAIN(tst_Invitations)
#include "tst_Invitations.moc"
