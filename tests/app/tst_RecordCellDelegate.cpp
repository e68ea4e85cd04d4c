#include <QImage>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include "app/RecordCellDelegate.h"

// The delegate keeps the texts it laid out; whatever it painted before, a cell
// must look as a delegate that never painted anything paints it.
class TestRecordCellDelegate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void paintsAsAFreshDelegate_data();
    void paintsAsAFreshDelegate();
    void selectedRowLooksSelected();
};

namespace {

const QString longText = QStringLiteral("家里有事，改天再来面试，已经电话确认过两次");

struct Table {
    QStandardItemModel model{2, 2};
    QTableView view;

    Table()
    {
        model.setItem(0, 0, new QStandardItem(longText));
        model.setItem(0, 1, new QStandardItem(QStringLiteral("是")));
        model.setItem(1, 0, new QStandardItem(QStringLiteral("张三")));
        model.item(0, 1)->setTextAlignment(Qt::AlignCenter);
        view.setModel(&model);
        view.setItemDelegate(new RecordCellDelegate(&view));
        view.setWordWrap(false);
        view.resize(400, 120);
        view.setColumnWidth(0, 300);
    }
    QImage image()
    {
        // Column widths and scroll bars settle in delayed layouts.
        view.doItemsLayout();
        QCoreApplication::processEvents();
        QImage shot(view.viewport()->size(), QImage::Format_ARGB32);
        shot.fill(Qt::white);
        view.viewport()->render(&shot);
        return shot;
    }
};

}  // namespace

void TestRecordCellDelegate::paintsAsAFreshDelegate_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pointSize");  // 0: the view's own font

    QTest::newRow("same cells again") << 300 << longText << 0;
    QTest::newRow("column made narrower: elided anew") << 90 << longText << 0;
    QTest::newRow("column made wide enough again") << 390 << longText << 0;
    QTest::newRow("text changed under the same cell") << 300 << QStringLiteral("李四") << 0;
    QTest::newRow("larger font") << 300 << longText << 20;
}

void TestRecordCellDelegate::paintsAsAFreshDelegate()
{
    QFETCH(int, width);
    QFETCH(QString, text);
    QFETCH(int, pointSize);

    Table used;
    used.image();  // the texts as they were, laid out and kept
    Table fresh;
    for (Table* table : {&used, &fresh}) {
        table->view.setColumnWidth(0, width);
        table->model.item(0, 0)->setText(text);
        if (pointSize > 0) {
            QFont font = table->view.font();
            font.setPointSize(pointSize);
            table->view.setFont(font);
        }
    }
    const QImage shown = used.image();
    QVERIFY(shown == fresh.image());
    // Something was painted at all: the text differs from an empty cell.
    fresh.model.item(0, 0)->setText(QString());
    QVERIFY(shown != fresh.image());
}

void TestRecordCellDelegate::selectedRowLooksSelected()
{
    Table table;
    table.view.setSelectionBehavior(QAbstractItemView::SelectRows);
    const QImage plain = table.image();
    table.view.selectRow(0);
    const QImage selected = table.image();
    // The highlight fills the selected cells, not the others.
    const QPoint inFirstRow(table.view.columnViewportPosition(1) + 3, table.view.rowViewportPosition(0) + 3);
    const QPoint inSecondRow(table.view.columnViewportPosition(1) + 3, table.view.rowViewportPosition(1) + 3);
    QCOMPARE(QColor(selected.pixel(inSecondRow)), QColor(plain.pixel(inSecondRow)));
    QCOMPARE(QColor(selected.pixel(inFirstRow)), table.view.palette().color(QPalette::Inactive, QPalette::Highlight));
}

QTEST_MAIN(TestRecordCellDelegate)
#include "tst_RecordCellDelegate.moc"
