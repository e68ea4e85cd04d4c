#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include "Accessibility.h"
#include "ModalWindow.h"
#include "PdfPrinting.h"
#include "WindowFixture.h"
#include "ZipText.h"
#include "app/DaySheetDialog.h"
#include "app/HistoryWindow.h"
#include "app/MainWindow.h"
#include "app/PrivacyWindow.h"
#include "app/Workbench.h"
#include "records/RecordColumns.h"
#include "browser/RecordListModel.h"
#include "common/Clock.h"
#include "common/GbkCodec.h"
#include "editing/NumberReveal.h"
#include "editing/PrivacySettings.h"
#include "editing/RecordEditor.h"
#include "editing/RecordSave.h"
#include "store/ChangeCommand.h"
#include "editing/ValueListFile.h"
#include "editing/ValueListFiles.h"
#include "finding/QuickFindWindow.h"
#include "outreach/CalendarExportDialog.h"

// Masked numbers as the user meets them in the program: every output the
// 个人信息保护 settings cover shows no hidden digit when masking is on and the
// stored number when it is off; the commands behind them keep the stored number.
class TestNumberMasking : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void everyOutput_data();
    void everyOutput();
    void daySheetMasksByDefault();
    void editorShowsTheNumberOnlyOnRequest();
    void editorWithoutMaskingShowsTheField();
    void settingsWindowSavesAndApplies();
    void settingsWindowIsNamed();
    void historyFollowsTheListsMasking_data();
    void historyFollowsTheListsMasking();

private:
    bool openWith(const PrivacySettings* settings);
    QString listedNumbers();
    QString outputText(const QString& output);

    std::unique_ptr<WindowFixture> m_program;
    qint64 m_zhang = 0;
};

namespace {

// The stored numbers, the forms masking shows and the digits it hides.
const QString mobile = QStringLiteral("139 5721 8000");
const QString landline = QStringLiteral("02086427531");
const QStringList shownForms{QStringLiteral("139****8000"), QStringLiteral("*******7531")};
const QStringList hiddenDigits{QStringLiteral("5721"), QStringLiteral("8642"), QStringLiteral("0208")};

}  // namespace

void TestNumberMasking::init()
{
    Clock::pin(QDateTime(QDate(2024, 3, 5), QTime(8, 0)));
    m_program = std::make_unique<WindowFixture>();
    QVERIFY(m_program->data().isValid());
    m_zhang = m_program->data().add("2024-03-05 10:00", "甲公司", "小王", "张三", mobile, "老李", "否", "", "否");
    m_program->data().add("2024-03-05 11:00", "乙公司", "小李", "李四", landline, "老赵", "否", "", "否");
}

void TestNumberMasking::cleanup()
{
    m_program.reset();
    Clock::unpin();
}

bool TestNumberMasking::openWith(const PrivacySettings* settings)
{
    ValueListFiles files(m_program->dataFolder());
    if (settings && !settings->write(files))
        return false;
    return m_program->open() && m_program->waitIdle();
}

QString TestNumberMasking::listedNumbers()
{
    const RecordListModel* model = m_program->window().recordModel();
    QString text;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex cell = model->index(row, RecordColumns::Tel);
        // The page comes from a worker the first time it is asked for.
        if (!QTest::qWaitFor([&] { return !model->data(cell, Qt::DisplayRole).toString().isEmpty(); }))
            return QStringLiteral("!! row %1 never shown").arg(row);
        text += model->data(cell, Qt::DisplayRole).toString() + QLatin1Char('|') +
                model->data(cell, Qt::ToolTipRole).toString() + QLatin1Char('\n');
    }
    return text;
}

// What the output shows, as text.
QString TestNumberMasking::outputText(const QString& output)
{
    MainWindow& window = m_program->window();
    ScriptedPrompts& prompts = m_program->prompts();
    const QString path = m_program->dataFolder() + QStringLiteral("/out.") +
                         (output.endsWith(QLatin1String("workbook"))   ? QStringLiteral("xlsx")
                          : output == QLatin1String("day sheet print") ? QStringLiteral("pdf")
                                                                       : QStringLiteral("csv"));
    if (output == QLatin1String("list"))
        return listedNumbers();
    if (output == QLatin1String("quick find")) {
        QuickFindCommand& quickFind = m_program->workbench().quickFind();
        window.quickFindAction()->trigger();
        quickFind.index().waitForWorker();
        QuickFindWindow* found = quickFind.window();
        const int before = found->shownAnswers();
        found->queryBox()->setText(QStringLiteral("公司"));  // both records' entities
        if (!QTest::qWaitFor([&] { return found->shownAnswers() > before && found->results()->rowCount() == 2; }))
            return QStringLiteral("!! quick find found nothing");
        QString text;
        for (int row = 0; row < 2; ++row)
            text += found->results()->index(row, 4).data().toString() + QLatin1Char('\n');
        return text;
    }
    if (output == QLatin1String("calendar")) {
        const QString ics = m_program->dataFolder() + QStringLiteral("/out.ics");
        prompts.queueFileName(ics);
        QSignalSpy finished(&m_program->workbench().calendar(), &CalendarCommand::finished);
        whenModal<CalendarExportDialog>([](CalendarExportDialog* dialog) { dialog->accept(); });
        window.calendarAction()->trigger();
        if (!finished.wait(20000))
            return QStringLiteral("!! no calendar");
        QFile file(ics);
        // Unfolded, as a calendar reads it.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().replace("\r\n ", "")) : QString();
    }
    if (output.startsWith(QLatin1String("view ")) || output.startsWith(QLatin1String("selection "))) {
        const bool selection = output.startsWith(QLatin1String("selection "));
        if (selection)
            window.recordList()->selectAll();
        prompts.queueFileName(path);
        if (output.endsWith(QLatin1String("workbook")))
            window.exportWorkbookAction()->trigger();  // several rows selected: the selection's workbook
        else
            (selection ? window.exportSelectionAction() : window.exportViewAction())->trigger();
        if (!m_program->waitIdle() || !QTest::qWaitFor([&] { return QFile::exists(path); }))
            return QStringLiteral("!! no export");
        if (output.endsWith(QLatin1String("workbook")))
            return QString::fromUtf8(zipText(path));
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? Gbk::decode(file.readAll()) : QString();
    }
    QString text;
    whenModal<DaySheetDialog>([&](DaySheetDialog* dialog) {
        if (!QTest::qWaitFor([&] { return dialog->shownReads() > 0; }))
            return;
        if (output == QLatin1String("day sheet list")) {
            for (int row = 0; row < dialog->interviewList()->rowCount(); ++row)
                text += dialog->interviewList()->item(row, 2)->text() + QLatin1Char('\n');
        } else if (output == QLatin1String("day sheet print")) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            dialog->printInto(printer);
            text = pdfText(path, {QStringLiteral("-layout")});
        } else {
            prompts.queueFileName(path);
            dialog->workbookButton()->click();
            text = QString::fromUtf8(zipText(path));
        }
    });
    window.daySheetAction()->trigger();
    return text;
}

void TestNumberMasking::everyOutput_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("masked");
    for (const char* output :
         {"list", "day sheet list", "day sheet print", "day sheet workbook", "view export", "view workbook",
          "selection export", "selection workbook", "quick find", "calendar"}) {
        QTest::newRow(qPrintable(QString::fromLatin1(output) + " masked")) << QString::fromLatin1(output) << true;
        QTest::newRow(qPrintable(QString::fromLatin1(output) + " as stored")) << QString::fromLatin1(output) << false;
    }
}

void TestNumberMasking::everyOutput()
{
    QFETCH(QString, output);
    QFETCH(bool, masked);
    PrivacySettings settings;
    settings.daySheet = settings.listAndEditor = settings.exports = masked;
    QVERIFY(openWith(&settings));
    const QString text = outputText(output);
    QVERIFY2(!text.isEmpty() && !text.startsWith(QLatin1String("!!")) && !text.startsWith(QLatin1String("<pdftotext")),
             qPrintable(text));
    if (masked) {
        for (const QString& form : shownForms)
            QVERIFY2(text.contains(form), qPrintable(form + QStringLiteral(" not in ") + text));
        for (const QString& digits : hiddenDigits)
            QVERIFY2(!text.contains(digits), qPrintable(digits + QStringLiteral(" in ") + text));
    } else {
        for (const QString& stored : {mobile, landline})
            QVERIFY2(text.contains(stored), qPrintable(stored + QStringLiteral(" not in ") + text));
    }
    // Every command behind the list still takes the stored number.
    const RecordListModel* model = m_program->window().recordModel();
    QStringList stored;
    for (int row = 0; row < model->rowCount(); ++row)
        stored << model->record(row).tel;
    stored.sort();
    QCOMPARE(stored, (QStringList{landline, mobile}));
}

// Nothing saved: the sheet on the front desk masks, the list shows the number as stored.
void TestNumberMasking::daySheetMasksByDefault()
{
    QVERIFY(openWith(nullptr));
    QCOMPARE(m_program->workbench().privacySettings(), PrivacySettings());
    const QString sheet = outputText(QStringLiteral("day sheet list"));
    QVERIFY2(sheet.contains(shownForms.first()) && !sheet.contains(QStringLiteral("5721")), qPrintable(sheet));
    const QString list = listedNumbers();
    QVERIFY2(list.contains(mobile) && list.contains(landline), qPrintable(list));
}

void TestNumberMasking::editorShowsTheNumberOnlyOnRequest()
{
    PrivacySettings settings;
    settings.listAndEditor = true;
    QVERIFY(openWith(&settings));
    MainWindow& window = m_program->window();
    const RecordListModel* model = window.recordModel();
    int row = 0;
    while (row < model->rowCount() && model->record(row).id != m_zhang)
        ++row;
    window.recordList()->selectRow(row);
    QSignalSpy revealed(&m_program->workbench(), &Workbench::numberRevealed);
    bool checked = false;
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        auto* reveal = editor->findChild<NumberReveal*>();
        auto* tel = editor->findChild<QLineEdit*>(QStringLiteral("编辑框2"));
        QVERIFY(reveal && tel);
        QCOMPARE(reveal->maskedBox()->text(), shownForms.first());
        QVERIFY(reveal->maskedBox()->isVisible());
        QVERIFY(reveal->maskedBox()->isReadOnly());
        QVERIFY(!tel->isVisible());
        QCOMPARE(accessibleName(reveal->maskedBox()), QStringLiteral("联系电话"));
        QCOMPARE(accessibleName(reveal->revealButton()), QStringLiteral("显示"));
        QCOMPARE(revealed.size(), 0);
        reveal->revealButton()->click();
        QVERIFY(tel->isVisible());
        QVERIFY(!reveal->maskedBox()->isVisible());
        QCOMPARE(tel->text(), mobile);
        QCOMPARE(revealed.size(), 1);
        QCOMPARE(revealed.first().first().toLongLong(), m_zhang);
        checked = true;
    });
    window.triggerToolbarButton(MainWindow::ChangeButton);
    QTRY_VERIFY_WITH_TIMEOUT(checked, 15000);

    // Saved without "显示": the stored number stays, never its masked form.
    revealed.clear();
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        editor->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("张三丰"));
        QSignalSpy ended(editor, &RecordEditor::saveEnded);
        editor->save();
        QVERIFY(ended.wait(15000));
    });
    m_program->prompts().queueAnswer(true);
    window.triggerToolbarButton(MainWindow::ChangeButton);
    QTRY_COMPARE(m_program->data().value(m_zhang, QStringLiteral("yps")), QStringLiteral("张三丰"));
    QCOMPARE(m_program->data().value(m_zhang, QStringLiteral("tel")), mobile);
    QCOMPARE(revealed.size(), 0);
}

void TestNumberMasking::editorWithoutMaskingShowsTheField()
{
    QVERIFY(openWith(nullptr));
    MainWindow& window = m_program->window();
    window.recordList()->selectRow(0);
    bool checked = false;
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        QVERIFY(!editor->findChild<NumberReveal*>());
        QVERIFY(editor->findChild<QLineEdit*>(QStringLiteral("编辑框2"))->isVisible());
        checked = true;
    });
    window.triggerToolbarButton(MainWindow::ChangeButton);
    QTRY_VERIFY_WITH_TIMEOUT(checked, 15000);
}

void TestNumberMasking::settingsWindowSavesAndApplies()
{
    QVERIFY(openWith(nullptr));
    MainWindow& window = m_program->window();
    QCOMPARE(window.privacyAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    // Among the new windows, before 访问记录 and 回收站.
    const QList<QAction*> entries = window.statusMenu()->actions();
    QCOMPARE(entries.at(entries.indexOf(window.accessLogAction()) - 1), window.privacyAction());
    bool saved = false;
    whenModal<PrivacyWindow>([&](PrivacyWindow* dialog) {
        // Read on the window's worker; nothing can be changed before.
        QVERIFY(dialog->isReady() || !dialog->saveButton()->isEnabled());
        QTRY_VERIFY(dialog->isReady());
        QVERIFY(dialog->daySheetBox()->isChecked());
        QVERIFY(!dialog->listBox()->isChecked());
        QVERIFY(!dialog->exportsBox()->isChecked());
        QVERIFY(dialog->saveButton()->isEnabled());
        QVERIFY(!dialog->reasonLabel()->isVisible());
        dialog->listBox()->setChecked(true);
        QSignalSpy done(dialog, &PrivacyWindow::saved);
        dialog->saveButton()->click();
        QVERIFY(done.wait(15000));
        saved = true;
    });
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(saved);
    // The list shows the masked form at once; the file beside the lists holds the choice.
    QTRY_VERIFY(listedNumbers().contains(shownForms.first()));
    QVERIFY(!listedNumbers().contains(QStringLiteral("5721")));
    QFile file(ValueListFile::path(m_program->dataFolder(), PrivacySettings::storedName()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(PrivacySettings::fromText(QString::fromLatin1(file.readAll())).listAndEditor, true);
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
}

void TestNumberMasking::settingsWindowIsNamed()
{
    QVERIFY(openWith(nullptr));
    ValueListFiles files(m_program->dataFolder());
    ScriptedPrompts prompts;
    PrivacyWindow dialog(files, prompts, true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_VERIFY(dialog.isReady());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("个人信息保护"));
    QCOMPARE(unnamedInputs(&dialog), QStringList());
    for (QCheckBox* box : {dialog.daySheetBox(), dialog.listBox(), dialog.exportsBox()})
        QCOMPARE(accessibleName(box), box->text());
    // The window says what a masked export cannot do.
    bool told = false;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        told = told || label->text().contains(QStringLiteral("无法据此更新原有的记录"));
        if (label->isVisible())
            QCOMPARE(accessibleName(label), label->text());
    }
    QVERIFY(told);
    // Settings the account may not change are shown, not offered.
    PrivacyWindow viewOnly(files, prompts, false);
    viewOnly.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewOnly));
    QTRY_VERIFY(viewOnly.isReady());
    QVERIFY(!viewOnly.saveButton()->isEnabled());
    QVERIFY(viewOnly.reasonLabel()->isVisible());
    for (QCheckBox* box : {viewOnly.daySheetBox(), viewOnly.listBox(), viewOnly.exportsBox()})
        QVERIFY(!box->isEnabled());
}


void TestNumberMasking::historyFollowsTheListsMasking_data()
{
    QTest::addColumn<bool>("masked");
    QTest::newRow("masked") << true;
    QTest::newRow("not masked") << false;
}

void TestNumberMasking::historyFollowsTheListsMasking()
{
    QFETCH(bool, masked);
    PrivacySettings settings;
    settings.listAndEditor = masked;
    QVERIFY(openWith(&settings));
    {
        // The landline was 张三's before his mobile.
        const ChangeCommand::Scope command(ChangeCommand::save);
        const Record moved = {0, "2024-03-05 10:00", "甲公司", "小王", "张三", landline, "老李", "否", "", "否"};
        QCOMPARE(RecordSave::save(m_program->store(), EditorMode::Change, m_zhang, moved), RecordSave::Outcome::Saved);
    }
    MainWindow& window = m_program->window();
    const RecordListModel* model = window.recordModel();
    int row = 0;
    while (row < model->rowCount() && model->idAt(row) != m_zhang)
        ++row;
    // Selected as a click does, whatever keys an earlier test left pressed.
    window.recordList()->selectionModel()->select(model->index(row, 1),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QString shown;
    whenModal<HistoryWindow>([&](HistoryWindow* history) {
        QTRY_VERIFY(history->table()->rowCount() > 0);
        const QTableWidget* table = history->table();
        for (int r = 0; r < table->rowCount(); ++r) {
            for (int c = 0; c < table->columnCount(); ++c)
                shown += table->item(r, c)->text() + QLatin1Char('|');
        }
    });
    window.historyAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 15000);
    QVERIFY2(shown.contains(QStringLiteral("联系电话")) || shown.contains(QStringLiteral("电话号码")), qPrintable(shown));
    for (int i = 0; i < shownForms.size(); ++i)
        QCOMPARE(shown.contains(shownForms.at(i)), masked);
    QCOMPARE(shown.contains(mobile), !masked);
    QCOMPARE(shown.contains(landline), !masked);
    if (masked) {
        for (const QString& digits : hiddenDigits)
            QVERIFY2(!shown.contains(digits), qPrintable(digits));
    }
}

QTEST_MAIN(TestNumberMasking)
#include "tst_NumberMasking.moc"
