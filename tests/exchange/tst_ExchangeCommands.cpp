#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "ScriptedPrompts.h"
#include "StoreAccess.h"
#include "TestDatabase.h"
#include "WindowFixture.h"
#include "WriteLockProbe.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "common/GbkCodec.h"
#include "exchange/ExportCommands.h"
#include "exchange/ImportCommands.h"
#include "store/DatabaseFile.h"

using Kind = ScriptedPrompts::Kind;

namespace {

// The eleven column titles without a line end, so that tests can join them with CR LF or with a
// bare LF.
const QString header =
    QStringLiteral("月份,日期,星期,主体,邀约者,应聘者,电话号码,面试人,是否到岗,备注（未到岗原因）,录用跟踪");

// The fixture's records as an export writes them.
const QString line1 = QStringLiteral("3月份,2024-03-05,周二,Alpha公司,邀1,张三,13800001111,面1,是,迟到 两次,否\r\n");
// Record 2 has a null arrival flag, which becomes an empty field. Its quotes are written as they
// are, with no quoting around the field.
const QString line2 = QStringLiteral("12月份,2023-12-31,周日,主体乙,邀2,李四,13912345678,面2,,it's \"ok\",是\r\n");
// The stored date of this record is 不是日期, which names no day. The export puts 100-01-01 in its
// place, and month and weekday follow from that.
const QString line3 = QStringLiteral("1月份,100-01-01,周五,主体丙,邀3,王五,021-5555,面3,否,,\r\n");

// The expected file for the given lines, in GBK; each line must bring its own CR LF.
QByteArray fileOf(const QString& dataLines)
{
    return Gbk::encode(QString(header + "\r\n" + dataLines));
}

// The marker keeps a missing file apart from an empty one when a comparison fails.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class TestExchangeCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void exportViewWritesTheListedRows();
    void exportViewFollowsFilterAndSort();
    void emptyViewWritesTheHeaderAlone();
    void cancelledExportDoesNothing();
    void exportReplacesAnExistingFile();
    void failedWriteIsReported();
    void lastChosenFileIsOfferedNext();
    void failedQueryWritesNoFileNowOrLater();
    void exportSelectionNeedsARow();
    void exportOneSelectedRow();
    void exportSelectionAfterResort();
    void exportSelectionSaysWhyItFailed_data();
    void exportSelectionSaysWhyItFailed();
    void importRefusesOtherFiles_data();
    void importRefusesOtherFiles();
    void importAddsUpdatesAndRefreshes();
    void importOfHeaderOnlyRefreshesOnly();
    void previewEntryShowsThenImports_data();
    void previewEntryShowsThenImports();
    void roundTripUpdatesEveryRecord();
    void commaInApplicantShiftsNoField();
    void characterOutsideGbkRoundTrips();
    void importLinesHoldTheWriteLock();
    void importsRunOneAtATime();
    void fileAloneHoldsTheImportWhenItEnds();

private:
    void waitIdle();
    void clickHeader(int column);
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {});
    void refreshAll();
    bool runImport(const QString& path);
    ExportCommands* exports() const { return &m_fx->workbench().exportCommands(); }
    ImportCommands* imports() const { return &m_fx->workbench().importCommands(); }
    const ScriptedPrompts::Shown* lastFileDialog() const;

    // Owns the database, the window and the workbench; m_data and m_window point into it and end
    // with it.
    std::unique_ptr<WindowFixture> m_fx;
    TestDatabase* m_data = nullptr;  // m_fx's
    // Kept across tests, so cleanup() has to empty it, or queued answers and shown messages would
    // carry over to the next test.
    ScriptedPrompts m_prompts;
    MainWindow* m_window = nullptr;  // m_fx's, from open() on
    // Created by init() and deleted by cleanup(), so each test has an empty folder.
    QTemporaryDir* m_files = nullptr;
};

void TestExchangeCommands::init()
{
    m_fx = std::make_unique<WindowFixture>(m_prompts);
    m_data = &m_fx->data();
    QVERIFY(m_data->isValid());
    m_data->add("2024-03-05", "Alpha公司", "邀1", "张三", "13800001111", "面1", "是", "迟到\r\n两次", "否");
    m_data->add("2023-12-31", "主体乙", "邀2", "李四", "13912345678", "面2", QVariant(), "it's \"ok\"", "是");
    m_data->add("不是日期", "主体丙", "邀3", "王五", "021-5555", "面3", "否", "", "");
    m_files = new QTemporaryDir;
    QVERIFY(m_fx->open());
    m_window = &m_fx->window();
    waitIdle();
    QVERIFY(exports() && imports());
}

// The window and its workbench go before the folder and the prompts they have been using.
void TestExchangeCommands::cleanup()
{
    m_fx.reset();
    m_window = nullptr;
    m_data = nullptr;
    delete m_files;
    m_prompts.reset();
}

// A failure is recorded here, but QVERIFY returns from this helper alone and the calling test goes
// on.
void TestExchangeCommands::waitIdle()
{
    QVERIFY(m_fx->waitIdle());
}

void TestExchangeCommands::clickHeader(int column)
{
    QHeaderView* headerView = m_window->recordList()->horizontalHeader();
    // The middle of the section as now scrolled, away from the edges, where a click would start a
    // resize.
    const int x = headerView->sectionViewportPosition(column) + headerView->sectionSize(column) / 2;
    QTest::mouseClick(headerView->viewport(), Qt::LeftButton, {}, QPoint(x, headerView->height() / 2));
    waitIdle();  // a header click refreshes on a worker
}

// A plain click selects the row in place of the former selection; with Ctrl it is added. The row
// must be in view, as the click goes to its place on the screen.
void TestExchangeCommands::clickRow(int row, Qt::KeyboardModifiers modifiers)
{
    QTableView* view = m_window->recordList();
    const QRect cell = view->visualRect(view->model()->index(row, RecordColumns::Date));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, cell.center());
}

void TestExchangeCommands::refreshAll()
{
    m_window->statusAction(MainWindow::ShowAll)->trigger();
    waitIdle();
}

bool TestExchangeCommands::runImport(const QString& path)
{
    m_prompts.queueFileName(path);
    QSignalSpy finished(imports(), &ImportCommands::importFinished);
    m_window->importAction()->trigger();
    if (!finished.wait(30000))
        return false;
    waitIdle();
    return true;
}

// Walks the whole list and keeps the last match, or null if no file dialog was shown. Ask again
// after a further dialog, since the earlier result stays with the older one.
const ScriptedPrompts::Shown* TestExchangeCommands::lastFileDialog() const
{
    const ScriptedPrompts::Shown* found = nullptr;
    for (const ScriptedPrompts::Shown& shown : m_prompts.shown()) {
        if (shown.kind == Kind::ChooseFile)
            found = &shown;
    }
    return found;
}

void TestExchangeCommands::exportViewWritesTheListedRows()
{
    const QString path = m_files->filePath("全部.csv");
    m_prompts.queueFileName(path);
    m_window->exportViewAction()->trigger();
    waitIdle();  // the export rides on a worker refresh

    QCOMPARE(readFile(path), fileOf(line3 + line2 + line1));
    const ScriptedPrompts::Shown* dialog = lastFileDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->title, QString("选择导出的文件名"));
    QVERIFY(dialog->file.save);
    QVERIFY(dialog->file.confirmOverwrite);
    QCOMPARE(dialog->file.directory, m_data->programDir());
    QCOMPARE(dialog->file.fileName, QString());
    QCOMPARE(dialog->file.filter, QString("*.csv (*.csv)"));
    QCOMPARE(dialog->file.defaultSuffix, QString("csv"));

    const ScriptedPrompts::Shown& message = m_prompts.shown().constLast();
    QCOMPARE(message.kind, Kind::Notice);
    QCOMPARE(message.title, QString("恭喜："));
    QCOMPARE(message.text, QString("导出文档成功！"));
    QVERIFY(!m_fx->browser().isExportWaiting());
    QCOMPARE(m_window->recordModel()->rowCount(), 3);
}

void TestExchangeCommands::exportViewFollowsFilterAndSort()
{
    clickHeader(RecordColumns::Yps);
    clickHeader(RecordColumns::Yps);  // ascending: 张三, 李四, 王五
    // Keeps the records whose flag is not 是: 李四 with no flag and 王五 with 否. 张三 has arrived and
    // drops out, so the file holds line2 and then line3 in the sorted order.
    m_window->statusAction(MainWindow::NotArrived)->trigger();
    waitIdle();

    const QString path = m_files->filePath("未到岗.csv");
    m_prompts.queueFileName(path);
    m_window->exportViewAction()->trigger();
    waitIdle();  // the export rides on a worker refresh
    QCOMPARE(readFile(path), fileOf(line2 + line3));
}

void TestExchangeCommands::emptyViewWritesTheHeaderAlone()
{
    m_window->fieldBox()->setCurrentText("应聘者");
    m_window->searchTextBox()->setText("没有这个人");
    QTest::mouseClick(m_window->fieldSearchButton(), Qt::LeftButton);
    waitIdle();
    QCOMPARE(m_window->recordModel()->rowCount(), 0);

    const QString path = m_files->filePath("空.csv");
    m_prompts.queueFileName(path);
    m_window->exportViewAction()->trigger();
    waitIdle();  // the export rides on a worker refresh
    // An empty view is no error: the file is written, with the titles and their CR LF.
    QCOMPARE(readFile(path), Gbk::encode(QString(header + "\r\n")));
}

void TestExchangeCommands::cancelledExportDoesNothing()
{
    QSignalSpy refreshes(&m_fx->browser(), &RecordBrowser::refreshFinished);
    m_window->exportViewAction()->trigger();
    waitIdle();  // the export rides on a worker refresh
    m_window->exportSelectionAction()->trigger();
    QCOMPARE(refreshes.count(), 0);
    QVERIFY(!m_fx->browser().isExportWaiting());
    QCOMPARE(m_prompts.messages().size(), 1);  // only the missing selection is told
    QCOMPARE(QDir(m_files->path()).entryList(QDir::Files), QStringList());

    // Selected rows, then the dialog cancelled.
    clickRow(0);
    m_window->exportSelectionAction()->trigger();
    QCOMPARE(m_prompts.messages().size(), 1);
    QCOMPARE(QDir(m_files->path()).entryList(QDir::Files), QStringList());
}

void TestExchangeCommands::exportReplacesAnExistingFile()
{
    const QString path = m_files->filePath("旧.csv");
    // Much longer than the export, so old bytes left behind the new content would show in the
    // comparison.
    QVERIFY(writeFile(path, QByteArray(100000, 'x')));
    m_prompts.queueFileName(path);
    m_window->exportViewAction()->trigger();
    waitIdle();  // the export rides on a worker refresh
    QCOMPARE(readFile(path), fileOf(line3 + line2 + line1));
}

void TestExchangeCommands::failedWriteIsReported()
{
    m_prompts.queueFileName(m_files->filePath("没有的文件夹/导出.csv"));
    m_window->exportViewAction()->trigger();
    waitIdle();  // the export rides on a worker refresh
    clickRow(1);
    m_prompts.queueFileName(m_files->filePath("没有的文件夹/选中.csv"));
    QSignalSpy finished(exports(), &ExportCommands::selectionExportFinished);
    m_window->exportSelectionAction()->trigger();
    QVERIFY(finished.wait(20000));

    QCOMPARE(m_prompts.messages(), QStringList({"操作失败！", "操作失败！"}));
    for (const ScriptedPrompts::Shown& shown : m_prompts.shown()) {
        if (shown.kind != Kind::ChooseFile) {
            QCOMPARE(shown.kind, Kind::Error);
            QCOMPARE(shown.title, QString("Zelkor提醒您："));
        }
    }
    QVERIFY(!m_fx->browser().isExportWaiting());
}

void TestExchangeCommands::lastChosenFileIsOfferedNext()
{
    const QString first = m_files->filePath("第一.csv");
    m_prompts.queueFileName(first);
    m_window->exportViewAction()->trigger();
    waitIdle();                               // the export rides on a worker refresh
    m_window->exportViewAction()->trigger();  // cancelled: keeps the name
    QCOMPARE(lastFileDialog()->file.fileName, first);

    // Import and export share the remembered name: the file chosen for the export is offered when
    // the import asks.
    QVERIFY(runImport(first));
    const ScriptedPrompts::Shown* dialog = lastFileDialog();
    QCOMPARE(dialog->file.fileName, first);
    QCOMPARE(dialog->title, QString("打开从本软件导出的数据表"));
    QVERIFY(!dialog->file.save);
    QVERIFY(dialog->file.mustExist);
    QCOMPARE(dialog->file.directory, m_data->programDir());
    QCOMPARE(dialog->file.filter, QString("*.csv (*.csv)"));
}

void TestExchangeCommands::failedQueryWritesNoFileNowOrLater()
{
    QVERIFY(m_data->db().execute("drop table main_qvzt_com"));
    const QString path = m_files->filePath("失败.csv");
    m_prompts.queueFileName(path);
    m_window->exportViewAction()->trigger();
    waitIdle();  // the export rides on a worker refresh
    QCOMPARE(m_prompts.messages(), QStringList({"记录集没打开！"}));
    QVERIFY(!QFile::exists(path));
    QVERIFY(!m_fx->browser().isExportWaiting());

    // The table back, a later refresh writes nothing either.
    QVERIFY(m_data->db().execute(DatabaseFile::createTableStatement));
    m_data->add("2024-03-05", "张三", "138");
    m_window->fieldBox()->setCurrentText("应聘者");
    m_window->searchTextBox()->setText("张三");
    QTest::mouseClick(m_window->fieldSearchButton(), Qt::LeftButton);
    waitIdle();
    QCOMPARE(m_window->recordModel()->rowCount(), 1);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(m_prompts.messages(), QStringList({"记录集没打开！"}));
}

void TestExchangeCommands::exportSelectionNeedsARow()
{
    m_window->exportSelectionAction()->trigger();
    // One prompt in all: the selection is checked before a file name is asked for.
    QCOMPARE(m_prompts.shown().size(), 1);
    const ScriptedPrompts::Shown& message = m_prompts.shown().constFirst();
    QCOMPARE(message.kind, Kind::Notice);
    QCOMPARE(message.title, QString("Zelkor提醒您："));
    QCOMPARE(message.text, QString("至少选择一个信息才能导出！"));
}

void TestExchangeCommands::exportOneSelectedRow()
{
    clickRow(1);
    const QString path = m_files->filePath("一行.csv");
    m_prompts.queueFileName(path);
    QSignalSpy finished(exports(), &ExportCommands::selectionExportFinished);
    m_window->exportSelectionAction()->trigger();
    QVERIFY(finished.wait(20000));
    QCOMPARE(readFile(path), fileOf(line2));
    QCOMPARE(m_prompts.messages(), QStringList({"导出文档成功！"}));
    QCOMPARE(lastFileDialog()->title, QString("选择导出的文件名"));
    QVERIFY(lastFileDialog()->file.confirmOverwrite);
}

void TestExchangeCommands::exportSelectionAfterResort()
{
    clickHeader(RecordColumns::Yps);
    clickHeader(RecordColumns::Yps);  // ascending: 张三, 李四, 王五
    clickRow(2);
    clickRow(0, Qt::ControlModifier);

    const QString path = m_files->filePath("选中.csv");
    m_prompts.queueFileName(path);
    QSignalSpy finished(exports(), &ExportCommands::selectionExportFinished);
    m_window->exportSelectionAction()->trigger();
    QVERIFY(finished.wait(20000));
    // Top to bottom, whatever order the rows were picked in.
    QCOMPARE(readFile(path), fileOf(line1 + line3));
    QCOMPARE(m_window->recordModel()->rowCount(), 3);
}

void TestExchangeCommands::exportSelectionSaysWhyItFailed_data()
{
    QTest::addColumn<bool>("tableGone");
    QTest::addColumn<QString>("message");
    QTest::newRow("records unreadable") << true << QStringLiteral("记录集没打开！");
    QTest::newRow("file unwritable") << false << QStringLiteral("操作失败！");
}

void TestExchangeCommands::exportSelectionSaysWhyItFailed()
{
    QFETCH(bool, tableGone);
    QFETCH(QString, message);
    clickRow(0);
    if (tableGone)
        QVERIFY(m_data->db().execute("drop table main_qvzt_com"));
    const QString path = tableGone ? m_files->filePath("选中.csv") : m_files->filePath("没有的文件夹/选中.csv");
    m_prompts.queueFileName(path);
    QSignalSpy finished(exports(), &ExportCommands::selectionExportFinished);
    m_window->exportSelectionAction()->trigger();
    QVERIFY(finished.wait(20000));
    QCOMPARE(m_prompts.messages(), QStringList{message});
    QCOMPARE(m_prompts.shown().constLast().kind, Kind::Error);
    QVERIFY(!QFile::exists(path));
}

void TestExchangeCommands::importRefusesOtherFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The same text as a good export, but the header's bytes differ from the GBK ones.
    QTest::newRow("UTF-8") << QString(header + "\r\n" + line1).toUtf8();
    // Good GBK text, but the line break inside line1 is changed as well, so no CR LF is left to
    // end the header.
    QTest::newRow("bare LF") << Gbk::encode(QString(header + "\n" + line1).replace("\r\n", "\n"));
    QTest::newRow("empty") << QByteArray();
}

void TestExchangeCommands::importRefusesOtherFiles()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_files->filePath("别的.csv");
    QVERIFY(writeFile(path, bytes));
    const QString statusBefore = m_window->leftStatus()->text();
    QSignalSpy refreshes(&m_fx->browser(), &RecordBrowser::refreshFinished);

    // Refusing a file is a normal end of the import, so this returns true.
    QVERIFY(runImport(path));
    QCOMPARE(m_prompts.shown().constLast().kind, Kind::Notice);
    QCOMPARE(m_prompts.shown().constLast().title, QString("Zelkor提醒您："));
    QCOMPARE(m_prompts.messages(), QStringList({"请打开从本软件导出的信息表！"}));
    // Refused by the preview's read already: nothing to look at.
    QVERIFY(m_prompts.previews().isEmpty());
    // Nothing was written, so the list is not read again and the status bar keeps its text.
    QCOMPARE(refreshes.count(), 0);
    QCOMPARE(m_window->leftStatus()->text(), statusBefore);
    QCOMPARE(m_data->count(), 3);
}

void TestExchangeCommands::importAddsUpdatesAndRefreshes()
{
    const QString path = m_files->filePath("导入.csv");
    QVERIFY(writeFile(path, fileOf("3月份,2024-03-06,周三,新主体,邀1,张三,13800001111,面1,否,改了,是\r\n"
                                   "\r\n没有逗号\r\n"
                                   "5月份,2024/5/1,周三,主体丁,邀4,赵六,13700000000,面4,是,新来的,否\r\n")));
    QVERIFY(runImport(path));

    // From the chosen file straight to the import: no preview in between.
    QVERIFY(m_prompts.previews().isEmpty());
    QCOMPARE(m_window->leftStatus()->text(),
             QString("【导入CSV】添加成功：1个，失败：0个。更新成功：1个，失败：0个。"));
    QCOMPARE(m_data->count(), 4);
    QCOMPARE(m_data->value(1, "zt"), QString("新主体"));
    QCOMPARE(m_data->value(1, "yngs"), QString("是"));
    QCOMPARE(m_data->value(4, "addtime"), QString("2024-05-01"));
    // The list was refreshed: the new record leads the default order.
    QCOMPARE(m_window->recordModel()->rowCount(), 4);
    QCOMPARE(m_window->recordModel()->cellText(0, RecordColumns::Yps), QString("赵六"));
    QVERIFY(m_prompts.messages().isEmpty());
}

void TestExchangeCommands::importOfHeaderOnlyRefreshesOnly()
{
    const QString path = m_files->filePath("表头.csv");
    // The header is right, so the file is accepted although no record follows. The list is
    // refreshed once, but no counts replace the text in the status bar.
    QVERIFY(writeFile(path, fileOf(QString())));
    const QString statusBefore = m_window->leftStatus()->text();
    QSignalSpy refreshes(&m_fx->browser(), &RecordBrowser::refreshFinished);
    QVERIFY(runImport(path));
    QTRY_COMPARE(refreshes.count(), 1);
    QCOMPARE(m_window->leftStatus()->text(), statusBefore);
    QCOMPARE(m_data->count(), 3);
    QVERIFY(m_prompts.messages().isEmpty());
}

void TestExchangeCommands::previewEntryShowsThenImports_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("answer");      // 导入 or 取消
    QTest::addColumn<QString>("summary");  // empty: refused before anything is shown
    QTest::addColumn<QString>("status");   // empty: as it was
    QTest::addColumn<QStringList>("messages");
    const QByteArray oneOfEach = fileOf(
        "3月份,2024-03-06,周三,新主体,邀1,张三,13800001111,面1,否,改了,是\r\n"
        "5月份,2024/5/1,周三,主体丁,邀4,赵六,13700000000,面4,是,新来的,否\r\n");
    QTest::newRow("answered 导入: the import follows")
        << oneOfEach << true << QStringLiteral("将添加1个，更新1个，失败0个")
        << QStringLiteral("【导入CSV】添加成功：1个，失败：0个。更新成功：1个，失败：0个。") << QStringList();
    QTest::newRow("answered 取消: nothing written")
        << oneOfEach << false << QStringLiteral("将添加1个，更新1个，失败0个") << QString() << QStringList();
    QTest::newRow("no export: the import's refusal, nothing shown")
        << QString(header + "\n" + line1).toUtf8() << true << QString() << QString()
        << QStringList{"请打开从本软件导出的信息表！"};
}

void TestExchangeCommands::previewEntryShowsThenImports()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, answer);
    QFETCH(QString, summary);
    QFETCH(QString, status);
    QFETCH(QStringList, messages);
    const QString path = m_files->filePath("预览.csv");
    QVERIFY(writeFile(path, bytes));
    const QString statusBefore = m_window->leftStatus()->text();
    QSignalSpy refreshes(&m_fx->browser(), &RecordBrowser::refreshFinished);
    QSignalSpy finished(imports(), &ImportCommands::importFinished);

    m_prompts.queueFileName(path);
    m_prompts.queuePreviewAnswer(answer);
    m_window->previewImportAction()->trigger();
    QVERIFY(finished.wait(30000));
    waitIdle();

    // One open dialog that offers CSV files and workbooks together.
    const ScriptedPrompts::Shown* dialog = lastFileDialog();
    QVERIFY(dialog);
    QVERIFY(!dialog->file.save);
    QVERIFY(dialog->file.mustExist);
    QCOMPARE(dialog->file.directory, m_data->programDir());
    const QStringList filters = dialog->file.filter.split(";;");
    QVERIFY2(filters.constFirst().contains("*.csv *.xlsx"), qPrintable(dialog->file.filter));
    QVERIFY(filters.contains("*.csv (*.csv)"));
    QVERIFY(filters.contains("Excel工作簿 (*.xlsx)"));

    QCOMPARE(m_prompts.previews().size(), summary.isEmpty() ? 0 : 1);
    if (!summary.isEmpty())
        QCOMPARE(m_prompts.previews()[0].summaryText(), summary);
    QCOMPARE(m_prompts.messages(), messages);
    const bool imported = !status.isEmpty();
    QCOMPARE(m_window->leftStatus()->text(), imported ? status : statusBefore);
    QCOMPARE(m_data->count(), imported ? 4 : 3);
    QCOMPARE(m_data->value(1, "zt"), imported ? QString("新主体") : QString("Alpha公司"));
    // Only an import ends with the list refreshed.
    QCOMPARE(refreshes.count(), imported ? 1 : 0);
    QVERIFY(!imports()->isImporting());
}

void TestExchangeCommands::roundTripUpdatesEveryRecord()
{
    const QString path = m_files->filePath("往返.csv");
    m_prompts.queueFileName(path);
    m_window->exportViewAction()->trigger();
    waitIdle();  // the export rides on a worker refresh
    QVERIFY(runImport(path));

    // Applicant and telephone come back unchanged, so each line finds its own record and none is
    // added.
    QCOMPARE(m_window->leftStatus()->text(),
             QString("【导入CSV】添加成功：0个，失败：0个。更新成功：3个，失败：0个。"));
    QCOMPARE(m_data->count(), 3);
    QCOMPARE(m_window->recordModel()->rowCount(), 3);
    // The export had turned the line break into a space, and the import stores the remark in that
    // form.
    QCOMPARE(m_data->value(1, "bs"), QString("迟到 两次"));
    QCOMPARE(m_data->value(2, "bs"), QString("it's \"ok\""));
}

void TestExchangeCommands::commaInApplicantShiftsNoField()
{
    // Fields are not quoted, so a comma in the name would move all later fields by one. The export
    // writes the full-width ， in its place.
    const qint64 id = m_data->add("2024-06-01", "主体丁", "邀4", "赵,六", "555", "面4", "是", "", "否");
    refreshAll();
    const QString path = m_files->filePath("逗号.csv");
    m_prompts.queueFileName(path);
    m_window->exportViewAction()->trigger();
    waitIdle();  // the export rides on a worker refresh
    const QString text = Gbk::decode(readFile(path));
    QVERIFY(text.contains("6月份,2024-06-01,周六,主体丁,邀4,赵，六,555,面4,是,,否\r\n"));

    QVERIFY(runImport(path));
    // The name no longer equals the stored one, so it comes back as a new record,
    // every field in its place.
    QCOMPARE(m_window->leftStatus()->text(),
             QString("【导入CSV】添加成功：1个，失败：0个。更新成功：3个，失败：0个。"));
    // The import adds a single record, which gets the id after the one added above.
    const qint64 added = id + 1;
    QCOMPARE(m_data->value(added, "yps"), QString("赵，六"));
    QCOMPARE(m_data->value(added, "tel"), QString("555"));
    QCOMPARE(m_data->value(added, "msr"), QString("面4"));
    QCOMPARE(m_data->value(added, "yndg"), QString("是"));
    QCOMPARE(m_data->value(added, "yngs"), QString("否"));
}

void TestExchangeCommands::characterOutsideGbkRoundTrips()
{
    m_data->add("2024-06-01", "主体丁", "邀4", "𠮷田", "777", "面4", "是", "😀", "否");
    refreshAll();
    const QString path = m_files->filePath("生僻字.csv");
    m_prompts.queueFileName(path);
    m_window->exportViewAction()->trigger();
    waitIdle();  // the export rides on a worker refresh
    // The four-byte GB18030 form of 𠮷, which two-byte GBK cannot express.
    QVERIFY(readFile(path).contains(QByteArray::fromHex("9534b235")));

    QVERIFY(runImport(path));
    QCOMPARE(m_window->leftStatus()->text(),
             QString("【导入CSV】添加成功：0个，失败：0个。更新成功：4个，失败：0个。"));
    // Name and remark are looked for together, so both must have come back whole in the same
    // record.
    QCOMPARE(m_data->count("yps = ? and bs = ?", {"𠮷田", "😀"}), 1);
}

void TestExchangeCommands::importLinesHoldTheWriteLock()
{
    // The editor's save holds the write lock over its count and its insert; the
    // import, on its worker thread, must hold it over each line's count and write,
    // or the two could add one applicant twice. The probe asks at each statement
    // whether the lock is held.
    const QString path = m_files->filePath("同时.csv");
    QVERIFY(writeFile(path, fileOf("7月份,2024-07-01,周一,导入的,邀5,孙七,13600000000,面5,是,,否\r\n"
                                   "3月份,2024-03-05,周二,导入的,邀1,张三,13800001111,面1,是,,否\r\n")));
    QSignalSpy finished(imports(), &ImportCommands::importFinished);
    WriteLockProbe probe(m_data->db(), {"where yps = ? and tel = ?", "insert into main_qvzt_com"});
    m_prompts.queueFileName(path);
    m_window->importAction()->trigger();
    QVERIFY(finished.wait(30000));
    waitIdle();
    QCOMPARE(m_window->leftStatus()->text(),
             QString("【导入CSV】添加成功：1个，失败：0个。更新成功：1个，失败：0个。"));
    // Per line the applicant read for taking the import back, which is also its
    // count, then the insert and the new record's id, or the update.
    QCOMPARE(probe.started().size(), 5);
    QCOMPARE(probe.startedUnlocked(), QStringList());
    QCOMPARE(m_data->count("zt = ?", {"导入的"}), 2);
}

void TestExchangeCommands::importsRunOneAtATime()
{
    QString lines;
    for (int i = 0; i < 300; ++i)
        lines += QStringLiteral("1月份,2024-01-01,周一,主体,邀约,应聘%1,%1,面试,是,,否\r\n").arg(i);
    const QString path = m_files->filePath("批量.csv");
    QVERIFY(writeFile(path, fileOf(lines)));

    QSignalSpy finished(imports(), &ImportCommands::importFinished);
    m_prompts.queueFileName(path);
    m_prompts.queueFileName(path);
    m_window->importAction()->trigger();
    m_window->importAction()->trigger();
    QVERIFY(imports()->isImporting());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 30000);
    waitIdle();
    QVERIFY(!imports()->isImporting());
    // The second import found every applicant of the first.
    QCOMPARE(m_data->count(), 303);
    QCOMPARE(m_window->leftStatus()->text(),
             QString("【导入CSV】添加成功：0个，失败：0个。更新成功：300个，失败：0个。"));
    QCOMPARE(m_window->recordModel()->rowCount(), 303);
}

void TestExchangeCommands::fileAloneHoldsTheImportWhenItEnds()
{
    // The idle copy would hide a missing copy at the end of the import.
    QVERIFY(StoreAccess::stopIdleCheckpoint(m_data->db()));
    QString lines;
    for (int i = 0; i < 50; ++i)
        lines += QStringLiteral("1月份,2024-01-01,周一,主体,邀约,应聘%1,%1,面试,是,,否\r\n").arg(i);
    const QString path = m_files->filePath("批量.csv");
    QVERIFY(writeFile(path, fileOf(lines)));
    QSignalSpy finished(imports(), &ImportCommands::importFinished);
    m_prompts.queueFileName(path);
    m_window->importAction()->trigger();
    QVERIFY(finished.wait(30000));

    // What a user who copies the database file by hand right then gets.
    const QString copy = m_files->filePath("copy.qvzt");
    QVERIFY(QFile::copy(m_data->path(), copy));
    RecordStore copied;
    QVERIFY(copied.open(copy, false));
    StoreRows rows = copied.query("select id from main_qvzt_com");
    QVERIFY(rows.rewind());
    QCOMPARE(rows.recordCount(), 53);
    waitIdle();
}

QTEST_MAIN(TestExchangeCommands)
#include "tst_ExchangeCommands.moc"
