/*
 * Feeds a hand-made import preview to the dialog and checks what the user gets from it: the
 * summary, the two tables, the names a screen reader is told, and the keys that accept or reject.
 * Table contents are read from the models through rowTexts() and headers(). Each test builds a
 * dialog of its own from sample(), so the expected texts all go back to the values set there.
 */
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "Accessibility.h"
#include "app/ImportPreviewDialog.h"
#include "exchange/ImportPreview.h"

namespace {

// Two failing lines and two changes. The update has two fields and the addition one, so the table
// of changes shows 2 + 1 = 3 rows.
ImportPreview sample()
{
    ImportPreview preview;
    // The counts are set by hand and not worked out from the lists below, so a test that alters
    // one has to alter the other.
    preview.counts.added = 1;
    preview.counts.updated = 1;
    preview.counts.addFailed = 2;
    preview.failures = {{3, ImportPreview::Reason::FewFields}, {9, ImportPreview::Reason::LineTooLong}};
    ImportPreview::Change updated;
    updated.place = 2;
    updated.yps = QStringLiteral("王五");
    updated.tel = QStringLiteral("3");
    // Shown in the row as 更新（2个信息）, while the summary's 更新1个 comes from counts.updated.
    updated.records = 2;
    updated.fields = {{QStringLiteral("主体"), QStringLiteral("主体甲"), QStringLiteral("主体丙")},
                      {QStringLiteral("备注（未到岗原因）"), QStringLiteral("旧\r\n备注"), QStringLiteral("新")}};
    ImportPreview::Change added;
    added.place = 4;
    added.added = true;
    added.yps = QStringLiteral("张三");
    added.tel = QStringLiteral("1");
    // An added record has no earlier value, so the old value is empty and its cell must be too.
    added.fields = {{QStringLiteral("日期"), QString(), QStringLiteral("2024-03-05")}};
    preview.changes = {updated, added};
    return preview;
}

// Asks the model for the display text, so cells scrolled out of sight count as well and the dialog
// need not be shown.
QStringList rowTexts(QTableView* table, int row)
{
    QStringList texts;
    for (int column = 0; column < table->model()->columnCount(); ++column)
        texts.append(table->model()->index(row, column).data().toString());
    return texts;
}

QStringList headers(QTableView* table)
{
    QStringList texts;
    for (int column = 0; column < table->model()->columnCount(); ++column)
        texts.append(table->model()->headerData(column, Qt::Horizontal).toString());
    return texts;
}

}  // namespace

class TestImportPreviewDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsSummaryFailuresAndChanges();
    void namedForAScreenReader();
    void keyboardChooses_data();
    void keyboardChooses();
    void withoutFailuresTheirListIsHidden();
};

void TestImportPreviewDialog::showsSummaryFailuresAndChanges()
{
    ImportPreviewDialog dialog(sample());
    QCOMPARE(dialog.summary()->text(), QStringLiteral("将添加1个，更新1个，失败2个"));
    // The testers check each model's consistency when they are made and on its later signals, and
    // report a breach as a test failure.
    QAbstractItemModelTester failuresTester(dialog.failures()->model());
    QAbstractItemModelTester changesTester(dialog.changes()->model());

    QCOMPARE(headers(dialog.failures()), (QStringList{"行号", "原因"}));
    QCOMPARE(dialog.failures()->model()->rowCount(), 2);
    QCOMPARE(rowTexts(dialog.failures(), 0), (QStringList{"3", "字段不足11个"}));
    QCOMPARE(rowTexts(dialog.failures(), 1), (QStringList{"9", "该行超过4MB"}));

    QCOMPARE(headers(dialog.changes()), (QStringList{"行号", "操作", "应聘者", "电话号码", "字段", "原值", "新值"}));
    QCOMPARE(dialog.changes()->model()->rowCount(), 3);
    QCOMPARE(rowTexts(dialog.changes(), 0), (QStringList{"2", "更新（2个信息）", "王五", "3", "主体", "主体甲", "主体丙"}));
    // A remark's line break stays visible in one line; the tooltip keeps it.
    QCOMPARE(rowTexts(dialog.changes(), 1).at(5), QStringLiteral("旧⏎备注"));
    // Row 1 is the update's second field and column 5 is 原值, the old remark with its line break.
    QCOMPARE(dialog.changes()->model()->index(1, 5).data(Qt::ToolTipRole).toString(), QStringLiteral("旧\r\n备注"));
    QCOMPARE(rowTexts(dialog.changes(), 2), (QStringList{"4", "添加", "张三", "1", "日期", "", "2024-03-05"}));
}

void TestImportPreviewDialog::namedForAScreenReader()
{
    ImportPreviewDialog dialog(sample());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(accessibleName(dialog.summary()), QStringLiteral("将添加1个，更新1个，失败2个"));
    QCOMPARE(accessibleName(dialog.failuresLabel()), QStringLiteral("失败的行："));
    // The table's name has no colon, while its label keeps the one it shows.
    QCOMPARE(accessibleName(dialog.failures()), QStringLiteral("失败的行"));
    // Qt's item views report no labelled-by relation, so each is named after its label.
    QCOMPARE(dialog.failuresLabel()->buddy(), dialog.failures());
    QCOMPARE(accessibleName(dialog.changes()), QStringLiteral("将添加或更改的信息（前20个）"));
    QCOMPARE(accessibleName(dialog.changesLabel()), QStringLiteral("将添加或更改的信息（前20个）："));
    QCOMPARE(accessibleName(dialog.importButton()), QStringLiteral("导入"));
    QCOMPARE(accessibleName(dialog.cancelButton()), QStringLiteral("取消"));

    // A cell is read with its column's header.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(dialog.changes());
    QVERIFY(table && table->tableInterface());
    // Row 0, column 5 is the old value of the update's first field, 主体甲.
    QAccessibleInterface* cell = table->tableInterface()->cellAt(0, 5);
    QVERIFY(cell && cell->tableCellInterface());
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("主体甲"));
    const QList<QAccessibleInterface*> header = cell->tableCellInterface()->columnHeaderCells();
    // Qt 6.4 makes each header cell anew and registers none; asking for its id
    // hands it to the accessibility cache, which then deletes it.
    for (QAccessibleInterface* headerCell : header)
        QAccessible::uniqueId(headerCell);
    QCOMPARE(header.size(), 1);
    // Read after the registration above; the cache owns the header cell by then, so the test must
    // not delete it.
    QCOMPARE(header[0]->text(QAccessible::Name), QStringLiteral("原值"));
}

void TestImportPreviewDialog::keyboardChooses_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("fromCancel");
    QTest::addColumn<int>("result");
    QTest::newRow("Return: 导入, the default") << int(Qt::Key_Return) << false << int(QDialog::Accepted);
    QTest::newRow("Escape: 取消") << int(Qt::Key_Escape) << false << int(QDialog::Rejected);
    // Space presses the focused button, so this row needs the focus on 取消 first. Return and Escape
    // act from wherever the focus starts.
    QTest::newRow("Space on 取消") << int(Qt::Key_Space) << true << int(QDialog::Rejected);
}

void TestImportPreviewDialog::keyboardChooses()
{
    QFETCH(int, key);
    QFETCH(bool, fromCancel);
    QFETCH(int, result);
    ImportPreviewDialog dialog(sample());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (fromCancel) {
        // From the failing lines, Tab goes to the changes, then to the buttons.
        dialog.failures()->setFocus();
        QTRY_VERIFY(dialog.failures()->hasFocus());
        // A QTableView by default takes Tab to move between cells, so these steps pass only if Tab
        // leaves the table. Each move is awaited, because the next Tab starts from the widget that
        // has the focus by then.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(dialog.changes()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(dialog.importButton()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(dialog.cancelButton()->hasFocus());
    }
    // Falls back to the dialog itself when no widget has the focus, as keyClick() needs a
    // receiver.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key(key));
    // Awaited before the result is read: a dialog nobody has closed also reports 0, the value of
    // Rejected.
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), result);
}

void TestImportPreviewDialog::withoutFailuresTheirListIsHidden()
{
    ImportPreview preview = sample();
    // The list and its count are emptied together, so that the preview stays consistent.
    preview.failures.clear();
    preview.counts.addFailed = 0;
    ImportPreviewDialog dialog(preview);
    dialog.show();
    // Children of a window not yet shown are never visible, so without this wait the two negative
    // checks would pass for the wrong reason. The visible table of changes confirms that the
    // window is really up.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!dialog.failures()->isVisible());
    QVERIFY(!dialog.failuresLabel()->isVisible());
    QVERIFY(dialog.changes()->isVisible());
}

QTEST_MAIN(TestImportPreviewDialog)
#include "tst_ImportPreviewDialog.moc"
