#include <QAccessible>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include "Accessibility.h"
#include "DateTyping.h"
#include "ModalWindow.h"
#include "PdfPrinting.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "WindowFixture.h"
#include "app/DaySheetDialog.h"
#include "app/DaySheetPrint.h"
#include "app/MainWindow.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "common/Clock.h"
#include "records/RecordColumns.h"
#include "store/RecordChanges.h"

// The day's interview sheet as the user meets it: opened on the clock's day,
// another day chosen, arrivals marked through the editor's save, printed on A4,
// saved as a workbook, and reached from the main window.
class TestDaySheetDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void opensOnTheClocksDay();
    void showsTheLastDayAskedFor();
    void showsATypedDay_data();
    void showsATypedDay();
    void marksTheSelectedArrivals();
    void markingARecordDeletedMeanwhileSaysSo();
    void enterAfterChoosingADayDoesNothingElse();
    void savesWaitOffTheWindowAndCloseAfter();
    void printsTheSheetOnA4();
    void longSheetTakesMorePages();
    void savesTheWorkbook();
    void controlsAreNamed();
    void reachedFromTheMainWindow_data();
    void reachedFromTheMainWindow();
    void mainListFollowsAnArrival();
    void followsAColleagueOnTheTeamServer();

private:
    QStringList listed(const DaySheetDialog& dialog) const;
    TestDatabase* m_data = nullptr;
    ScriptedPrompts m_prompts;
    // Id of 赵六, the applicant not yet arrived whom the marking tests use; row 1 of the sheet for 5
    // March.
    qint64 m_zhao = 0;
};

namespace {

// Counts page objects in the raw bytes, or gives -1 when the file cannot be opened. The lookahead
// leaves out the page tree's own /Type /Pages, so a file with one tree node and one page gives 1.
// Latin-1 turns each byte into one character, so binary parts do no harm.
int pageCount(const QString& path)
{
    QFile pdf(path);
    if (!pdf.open(QIODevice::ReadOnly))
        return -1;
    return int(QString::fromLatin1(pdf.readAll()).count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))));
}

}  // namespace

void TestDaySheetDialog::init()
{
    // Pinned before any dialog is built, as the dialog takes its first day from the clock.
    Clock::pin(QDateTime(QDate(2024, 3, 5), QTime(8, 0)));
    m_data = new TestDatabase;
    QVERIFY(m_data->isValid());
    // The three interviews of the 5th go in latest first, so a list left in insertion order would
    // fail the order checks. The seventh value is the arrival mark; for 赵六 and 张三 the last value
    // is its opposite, so showing the wrong column would be noticed.
    m_data->add("2024-03-05 15:00", "甲公司", "小王", "李四", "13900002222", "老赵", "否", "", "否");
    m_zhao = m_data->add("2024-03-05 09:30", "乙公司", "小李", "赵六", "13600004444", "老钱", "否", "", "是");
    m_data->add("2024-03-05", "甲公司", "小王", "张三", "13800001111", "老李", "是", "", "否");
    // Belongs to the next day: it must stay off the sheet for the 5th and be alone on the 6th.
    m_data->add("2024-03-06", "丙公司", "小张", "明天", "13700003333", "老李", "否", "", "否");
}

void TestDaySheetDialog::cleanup()
{
    delete m_data;
    m_data = nullptr;
    // The prompts object outlives a single test, so its queued answers and recorded messages are
    // cleared here.
    m_prompts.reset();
    Clock::unpin();
}

// The applicants' names from column 1, top to bottom, which lets one comparison check both who is
// listed and in what order.
QStringList TestDaySheetDialog::listed(const DaySheetDialog& dialog) const
{
    QStringList names;
    for (int row = 0; row < dialog.interviewList()->rowCount(); ++row)
        names << dialog.interviewList()->item(row, 1)->text();
    return names;
}

void TestDaySheetDialog::opensOnTheClocksDay()
{
    DaySheetDialog dialog(m_data->db(), m_prompts, {});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("今日面试"));
    QCOMPARE(dialog.dayPicker()->date(), QDate(2024, 3, 5));
    QTRY_COMPARE(dialog.shownReads(), 1);
    QCOMPARE(listed(dialog), (QStringList{"张三", "赵六", "李四"}));
    QStringList titles;
    for (int column = 0; column < dialog.interviewList()->columnCount(); ++column)
        titles << dialog.interviewList()->horizontalHeaderItem(column)->text();
    QCOMPARE(titles, (QStringList{"日期", "应聘者", "联系电话", "主体", "邀约者", "面试人", "是否到岗"}));
    const QTableWidget* list = dialog.interviewList();
    QCOMPARE(list->item(1, 0)->text(), QStringLiteral("2024-03-05 09:30"));
    // The sheet lies on the front desk: its numbers are masked unless told otherwise.
    QCOMPARE(list->item(1, 2)->text(), QStringLiteral("136****4444"));
    QCOMPARE(list->item(1, 3)->text(), QStringLiteral("乙公司"));
    QCOMPARE(list->item(1, 4)->text(), QStringLiteral("小李"));
    QCOMPARE(list->item(1, 5)->text(), QStringLiteral("老钱"));
    QCOMPARE(list->item(0, 6)->text(), QStringLiteral("是"));
    QCOMPARE(dialog.countLabel()->text(), QStringLiteral("2024年3月5日 周二 面试名单，共3人"));
    // Nothing selected: nothing to mark.
    QVERIFY(!dialog.markButton()->isEnabled());
}

void TestDaySheetDialog::showsTheLastDayAskedFor()
{
    DaySheetDialog dialog(m_data->db(), m_prompts, {});
    // Two days asked for before the first read comes back: the last one stays.
    dialog.dayPicker()->setDate(QDate(2024, 3, 7));
    // The 7th has no interviews and the 5th has three, so a late answer for either would change
    // the single name expected below.
    dialog.dayPicker()->setDate(QDate(2024, 3, 6));
    QTRY_COMPARE(dialog.sheet().day(), QDate(2024, 3, 6));
    QTRY_VERIFY(dialog.printButton()->isEnabled());
    QTest::qWait(50);  // superseded reads that might still land
    QCOMPARE(dialog.sheet().day(), QDate(2024, 3, 6));
    QCOMPARE(listed(dialog), QStringList{"明天"});
    QCOMPARE(dialog.countLabel()->text(), QStringLiteral("2024年3月6日 周三 面试名单，共1人"));
}

void TestDaySheetDialog::showsATypedDay_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("as shown") << "2024/3/6";
    QTest::newRow("two-digit month and day") << "2024/03/06";
    QTest::newRow("no separators") << "20240306";
    QTest::newRow("dashes") << "2024-3-6";
}

void TestDaySheetDialog::showsATypedDay()
{
    QFETCH(QString, typed);
    DaySheetDialog dialog(m_data->db(), m_prompts, {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTRY_COMPARE(dialog.shownReads(), 1);
    QVERIFY(DateTyping::clickSection(dialog.dayPicker(), 0));
    QTest::keyClicks(dialog.dayPicker(), typed);
    QTRY_COMPARE(dialog.sheet().day(), QDate(2024, 3, 6));
    QTRY_COMPARE(listed(dialog), QStringList{"明天"});
    QCOMPARE(dialog.countLabel()->text(), QStringLiteral("2024年3月6日 周三 面试名单，共1人"));
    QCOMPARE(dialog.dayPicker()->date(), QDate(2024, 3, 6));
}

void TestDaySheetDialog::marksTheSelectedArrivals()
{
    // Counts calls of the function handed to the dialog, which is expected once for each mark that
    // was saved.
    int saves = 0;
    DaySheetDialog dialog(m_data->db(), m_prompts, [&saves] { ++saves; });
    QTRY_COMPARE(dialog.shownReads(), 1);
    dialog.interviewList()->selectRow(1);  // 赵六
    QVERIFY(dialog.markButton()->isEnabled());
    // The spy has to exist before the click, or a signal sent early would be missed.
    QSignalSpy ended(&dialog, &DaySheetDialog::markingEnded);
    dialog.markButton()->click();
    QVERIFY(ended.wait(10000));
    QCOMPARE(m_data->value(m_zhao, QStringLiteral("yndg")), QStringLiteral("是"));
    // Marking must leave the rest of the record alone; the interview time stands for it here.
    QCOMPARE(m_data->value(m_zhao, QStringLiteral("addtime")), QStringLiteral("2024-03-05 09:30"));
    QCOMPARE(dialog.interviewList()->item(1, 6)->text(), QStringLiteral("是"));
    QCOMPARE(saves, 1);
    // A save that worked says nothing: the front desk ticks one after another.
    QCOMPARE(m_prompts.messages(), QStringList());

    // One already marked is not saved again.
    dialog.interviewList()->selectRow(0);
    dialog.markButton()->click();
    // Checked straight after the click, with no wait: 张三 already has 是, so no save may even begin.
    QVERIFY(!dialog.isMarking());
    QCOMPARE(saves, 1);
}

void TestDaySheetDialog::markingARecordDeletedMeanwhileSaysSo()
{
    int saves = 0;
    DaySheetDialog dialog(m_data->db(), m_prompts, [&saves] { ++saves; });
    QTRY_COMPARE(dialog.shownReads(), 1);
    RecordStore colleague;
    QVERIFY(m_data->connect(colleague));
    // Deleted behind the dialog's back. Its list still shows three rows, so row 1 is 赵六 with an id
    // the table no longer has.
    QVERIFY(colleague.execute(QStringLiteral("delete from main_qvzt_com where id = ?"), {m_zhao}));
    colleague.close();
    dialog.interviewList()->selectRow(1);
    QSignalSpy ended(&dialog, &DaySheetDialog::markingEnded);
    dialog.markButton()->click();
    QVERIFY(ended.wait(10000));
    QCOMPARE(m_prompts.messages(), QStringList{QStringLiteral("该记录已不存在！")});
    QCOMPARE(m_prompts.shown().constFirst().title, QStringLiteral("Zelkor提醒您："));
    // The vanished applicant leaves the list, and the count in the label below drops from three to
    // two with it.
    QCOMPARE(listed(dialog), (QStringList{"张三", "李四"}));
    QCOMPARE(dialog.countLabel()->text(), QStringLiteral("2024年3月5日 周二 面试名单，共2人"));
    QCOMPARE(saves, 0);
    // Four records were added and one deleted; a save that inserted the missing record again would
    // make this 4.
    QCOMPARE(m_data->count(), 3);  // nothing added in its place
}

void TestDaySheetDialog::enterAfterChoosingADayDoesNothingElse()
{
    int saves = 0;
    DaySheetDialog dialog(m_data->db(), m_prompts, [&saves] { ++saves; });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_COMPARE(dialog.shownReads(), 1);
    // With a row selected the mark button is enabled, so an Enter that reached it would have
    // something to save.
    dialog.interviewList()->selectRow(1);
    // In a Qt dialog an Enter the focused widget does not use can press a default button, so it is
    // tried from both the date picker and the list.
    for (QWidget* target : {static_cast<QWidget*>(dialog.dayPicker()), static_cast<QWidget*>(dialog.interviewList())}) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
    }
    QVERIFY(dialog.isVisible());
    QCOMPARE(saves, 0);
    QCOMPARE(m_data->value(m_zhao, QStringLiteral("yndg")), QStringLiteral("否"));
    // Printing or saving a workbook by accident would show up here as a prompt.
    QCOMPARE(m_prompts.shown().size(), 0);
}

void TestDaySheetDialog::savesWaitOffTheWindowAndCloseAfter()
{
    int saves = 0;
    DaySheetDialog dialog(m_data->db(), m_prompts, [&saves] { ++saves; });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_COMPARE(dialog.shownReads(), 1);
    // Another program holds the file's write lock: the save waits for it.
    RecordStore other;
    QVERIFY(m_data->connect(other));
    // Takes SQLite's write lock at once, without writing anything, and keeps it until the commit
    // below.
    QVERIFY(other.execute(QStringLiteral("begin immediate")));
    QSignalSpy ended(&dialog, &DaySheetDialog::markingEnded);
    dialog.interviewList()->selectRow(1);
    dialog.markButton()->click();
    // The window answers meanwhile; its buttons wait, and so does a close.
    QVERIFY(dialog.isMarking());
    QVERIFY(!dialog.markButton()->isEnabled());
    QVERIFY(!dialog.printButton()->isEnabled());
    // Asks the dialog to close while the save is still waiting. It must stay open for now, yet
    // remember the request.
    dialog.reject();
    QTest::qWait(50);
    QVERIFY(dialog.isVisible());
    QCOMPARE(ended.size(), 0);
    // Releases the lock, so the waiting save can go through.
    QVERIFY(other.execute(QStringLiteral("commit")));
    QVERIFY(ended.wait(15000));
    // No second close is asked for: the earlier reject() takes effect once the save has ended.
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(saves, 1);
    QCOMPARE(m_data->value(m_zhao, QStringLiteral("yndg")), QStringLiteral("是"));
}

void TestDaySheetDialog::printsTheSheetOnA4()
{
    PdfPrompts prompts(m_data->programDir() + QStringLiteral("/sheet.pdf"));
    DaySheetDialog dialog(m_data->db(), prompts, {});
    QTRY_COMPARE(dialog.shownReads(), 1);
    dialog.printButton()->click();
    QCOMPARE(prompts.m_pageSize, QPageSize::A4);
    QCOMPARE(prompts.m_errors, QStringList());
    QCOMPARE(pageCount(prompts.m_path), 1);
    const QString words = pdfText(prompts.m_path, {QStringLiteral("-layout")});
    for (const QString& word :
         {QStringLiteral("2024年3月5日"), QStringLiteral("面试名单"), QStringLiteral("共3人"), QStringLiteral("签到"),
          QStringLiteral("应聘者"), QStringLiteral("张三"), QStringLiteral("赵六"), QStringLiteral("李四"),
          QStringLiteral("136****4444"), QStringLiteral("09:30")})
        QVERIFY2(words.contains(word), qPrintable(word + QStringLiteral(" not in ") + words));
    QVERIFY(!words.contains(QStringLiteral("明天")));
    // In the sheet's order.
    QVERIFY(words.indexOf(QStringLiteral("张三")) < words.indexOf(QStringLiteral("赵六")));
    QVERIFY(words.indexOf(QStringLiteral("赵六")) < words.indexOf(QStringLiteral("李四")));
}

// Paints 70 made-up interviews straight onto a PDF, without the dialog or the database, to check
// how rows are divided among pages.
void TestDaySheetDialog::longSheetTakesMorePages()
{
    QList<DayInterview> interviews;
    for (int i = 0; i < 70; ++i) {
        DayInterview interview;
        interview.id = i + 1;
        interview.addtime = QStringLiteral("2024-03-05");
        interview.yps = QStringLiteral("应聘者%1").arg(i);
        interviews.append(interview);
    }
    const QString path = m_data->programDir() + QStringLiteral("/long.pdf");
    QPdfWriter writer(path);
    // Set before rowsPerPage() is asked, since the number of rows that fit depends on the page.
    writer.setPageSize(QPageSize(QPageSize::A4));
    const int perPage = DaySheetPrint::rowsPerPage(writer);
    // Fewer than 35 rows a page means 70 rows need at least three pages, so there is a page in the
    // middle as well as a first and a last.
    QVERIFY2(perPage >= 20 && perPage < 35, qPrintable(QString::number(perPage)));
    QVERIFY(DaySheetPrint::paint(writer, QDate(2024, 3, 5), interviews));
    // Rounds up: with 30 rows a page, (70 + 29) / 30 gives 3, the last page holding only 10.
    const int pages = (70 + perPage - 1) / perPage;
    QCOMPARE(pageCount(path), pages);
    const QString words = pdfText(path, {QStringLiteral("-layout")});
    // Every applicant once, the heading on each page.
    for (int i = 0; i < 70; ++i)
        QCOMPARE(words.count(QRegularExpression(QStringLiteral("应聘者%1(?!\\d)").arg(i))), 1);
    QCOMPARE(words.count(QStringLiteral("共70人")), pages);
    // Both %1 take the same number, so this looks for the last page's footing, such as 第3页/共3页.
    QVERIFY2(words.contains(QStringLiteral("第%1页/共%1页").arg(pages)), qPrintable(words.left(200)));
}

void TestDaySheetDialog::savesTheWorkbook()
{
    DaySheetDialog dialog(m_data->db(), m_prompts, {});
    QTRY_COMPARE(dialog.shownReads(), 1);
    const QString path = m_data->programDir() + QStringLiteral("/day.xlsx");
    // Queued before the click, because the file question is answered from this queue while the
    // click is being handled.
    m_prompts.queueFileName(path);
    dialog.workbookButton()->click();
    // Two prompts: the question for a file name, then the message that the export worked.
    QCOMPARE(m_prompts.shown().size(), 2);
    const ScriptedPrompts::Shown& asked = m_prompts.shown().at(0);
    QCOMPARE(asked.kind, ScriptedPrompts::Kind::ChooseFile);
    QVERIFY(asked.file.save);
    QVERIFY(asked.file.confirmOverwrite);
    QCOMPARE(asked.file.fileName, QStringLiteral("面试名单2024-03-05.xlsx"));
    QCOMPARE(asked.file.defaultSuffix, QStringLiteral("xlsx"));
    QCOMPARE(m_prompts.messages(), QStringList{QStringLiteral("导出文档成功！")});
    QFile book(path);
    QVERIFY(book.open(QIODevice::ReadOnly));
    // A workbook of this kind is a ZIP archive, and those begin with the letters PK.
    QVERIFY(book.read(2) == "PK");

    // Cancelled: nothing written, nothing said.
    m_prompts.reset();
    // The first workbook is removed, so a file found at this path afterwards could only come from
    // the second click.
    QVERIFY(QFile::remove(path));
    dialog.workbookButton()->click();
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(m_prompts.messages(), QStringList());
}

void TestDaySheetDialog::controlsAreNamed()
{
    DaySheetDialog dialog(m_data->db(), m_prompts, {});
    dialog.show();
    // Shown before anything is measured, as the layout gives the buttons their final widths only
    // then.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_COMPARE(dialog.shownReads(), 1);
    QCOMPARE(unnamedInputs(&dialog), QStringList());
    // The date picker keeps its name and is labelled by its label.
    QCOMPARE(accessibleName(dialog.dayPicker()), QStringLiteral("面试日期"));
    const QList<QObject*> labels = labelledBy(dialog.dayPicker());
    QCOMPARE(labels.size(), 1);
    QCOMPARE(accessibleName(labels.constFirst()), QStringLiteral("日期："));
    QCOMPARE(accessibleName(dialog.interviewList()), QStringLiteral("面试名单"));
    // The label's name must follow its text, so that the current day and count are what a screen
    // reader says.
    QCOMPARE(accessibleName(dialog.countLabel()), dialog.countLabel()->text());
    QCOMPARE(accessibleName(dialog.markButton()), QStringLiteral("标记为已到岗"));
    QCOMPARE(accessibleName(dialog.printButton()), QStringLiteral("打印"));
    QCOMPARE(accessibleName(dialog.workbookButton()), QStringLiteral("保存为Excel…"));
    // Nothing painted cut: each button is as wide as its caption wants.
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
}

void TestDaySheetDialog::reachedFromTheMainWindow_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Ctrl+T") << "key";
    QTest::newRow("查看状态 menu") << "menu";
    QTest::newRow("tray menu") << "tray";
    QTest::newRow("today's notification clicked") << "notification";
}

void TestDaySheetDialog::reachedFromTheMainWindow()
{
    QFETCH(QString, way);
    WindowFixture program(m_data->db(), m_prompts, m_data->programDir());
    QVERIFY(program.open());
    MainWindow& window = program.window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(program.waitIdle());

    // After the designed entries, which keep their order.
    QStringList status;
    for (QAction* action : window.statusMenu()->actions())
        status << (action->isSeparator() ? QString() : action->text());
    // Windows appended later may follow.
    QCOMPARE(status.mid(0, 16),
             (QStringList{"所有信息", "", "已到岗", "未到岗", "", "已录用跟踪", "未录用跟踪", "", "今日面试", "快速查找",
                          "邀约短信模板…", "个人信息保护", "访问记录", "回收站", "清理过期信息…", "查找此人…"}));
    QStringList tray;
    for (QAction* action : window.trayMenu()->actions())
        tray << (action->isSeparator() ? QString() : action->text());
    QCOMPARE(tray, (QStringList{"退出软件", "", "今日面试", "回收站", "查找此人…"}));

    QStringList shown;
    whenModal<DaySheetDialog>([&](DaySheetDialog* dialog) {
        QTRY_COMPARE(dialog->shownReads(), 1);
        shown = listed(*dialog);
    });
    if (way == QLatin1String("key")) {
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
    } else if (way == QLatin1String("menu")) {
        window.daySheetAction()->trigger();
    } else if (way == QLatin1String("tray")) {
        window.trayDaySheetAction()->trigger();
    } else {
        Q_EMIT window.tray()->messageClicked();
    }
    QCOMPARE(shown, (QStringList{"张三", "赵六", "李四"}));
}

void TestDaySheetDialog::mainListFollowsAnArrival()
{
    WindowFixture program(m_data->db(), m_prompts, m_data->programDir());
    QVERIFY(program.open());
    MainWindow& window = program.window();
    QVERIFY(program.waitIdle());
    RecordListModel* model = window.recordModel();
    // Looks the row up by id on every call, since the record may move when the list is read again.
    // A missing record gives a text of its own, which a failed comparison then prints.
    const auto arrivedCell = [&] {
        const int row = int(model->ids().indexOf(m_zhao));
        return row < 0 ? QStringLiteral("<not listed>") : model->cellText(row, RecordColumns::Yndg);
    };
    QCOMPARE(arrivedCell(), QStringLiteral("否"));
    whenModal<DaySheetDialog>([&](DaySheetDialog* dialog) {
        QTRY_COMPARE(dialog->shownReads(), 1);
        dialog->interviewList()->selectRow(1);
        dialog->markButton()->click();
    });
    window.daySheetAction()->trigger();
    // Neither the save nor the main list's refresh is waited for above, so the cell is asked again
    // until it changes.
    QTRY_COMPARE(arrivedCell(), QStringLiteral("是"));
}

void TestDaySheetDialog::followsAColleagueOnTheTeamServer()
{
    // A separate database on the server; the records init() added are not in it, so 孙七 is alone on
    // the sheet.
    TestDatabase team(TestDatabase::Engine::Server);
    QVERIFY2(team.isValid(), qPrintable(team.errorText()));
    team.add("2024-03-05 11:00", "甲公司", "小王", "孙七", "1", "老李", "否", "", "否");
    // Started once the first record is in and before the colleague writes, so the colleague's
    // insert is the change to be heard.
    team.db().changes().start();
    DaySheetDialog dialog(team.db(), m_prompts, {});
    QTRY_COMPARE(dialog.shownReads(), 1);
    QCOMPARE(listed(dialog), QStringList{"孙七"});
    dialog.interviewList()->selectRow(0);

    // A colleague books another interview for the day: the sheet reads the day
    // again by itself and keeps the selection on the same applicant.
    RecordStore colleague;
    QVERIFY(team.connect(colleague));
    // 08:30 sorts above 11:00, which pushes 孙七 from row 0 to row 1. A selection kept by row number
    // would end up on 周八.
    QVERIFY(colleague.execute(QStringLiteral("insert into main_qvzt_com (addtime, yps, yndg) values (?, ?, ?)"),
                              {QStringLiteral("2024-03-05 08:30"), QStringLiteral("周八"), QStringLiteral("否")}));
    QTRY_COMPARE_WITH_TIMEOUT(listed(dialog), (QStringList{"周八", "孙七"}), 10000);
    const QList<QModelIndex> selected = dialog.interviewList()->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.constFirst().row(), 1);

    // Its own mark is no colleague's: saved once, not read again.
    const int reads = dialog.shownReads();
    QSignalSpy ended(&dialog, &DaySheetDialog::markingEnded);
    dialog.markButton()->click();
    QVERIFY(ended.wait(10000));
    QCOMPARE(dialog.interviewList()->item(1, 6)->text(), QStringLiteral("是"));
    // Leaves time for the notice of its own save to come back and, if it were taken for a
    // colleague's, to cause another read.
    QTest::qWait(600);
    QCOMPARE(dialog.shownReads(), reads);
}

QTEST_MAIN(TestDaySheetDialog)
#include "tst_DaySheetDialog.moc"
