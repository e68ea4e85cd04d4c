#include <QHeaderView>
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
    void lineBreaksShownInTheLine_data();
    void lineBreaksShownInTheLine();
    void severalLinesStayInTheirRow();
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

void TestRecordCellDelegate::lineBreaksShownInTheLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");

    QTest::newRow("CR LF") << "第一行\r\n第二行" << "第一行⏎第二行";
    QTest::newRow("lone LF") << "第一行\n第二行" << "第一行⏎第二行";
    QTest::newRow("lone CR") << "第一行\r第二行" << "第一行⏎第二行";
    QTest::newRow("empty line between") << "上\r\n\r\n下" << "上⏎⏎下";
    QTest::newRow("LF CR is two breaks") << "上\n\r下" << "上⏎⏎下";
    QTest::newRow("break at the end") << "备注\r\n" << "备注⏎";
    // As the item view hands a text over: every LF already a line separator.
    QTest::newRow("CR LF as Qt passes it") << QString("第一行\r") + QChar::LineSeparator + "第二行" << "第一行⏎第二行";
    QTest::newRow("paragraph separator") << QString("上") + QChar::ParagraphSeparator + "下" << "上⏎下";
    QTest::newRow("one line") << "家里有事" << "家里有事";
}

void TestRecordCellDelegate::lineBreaksShownInTheLine()
{
    QFETCH(QString, text);
    QFETCH(QString, line);
    QCOMPARE(RecordCellDelegate::shownLine(text), line);
}

// A row is one line high: a remark of two lines paints as its one-line form, and
// nothing of it spills into the row below.
void TestRecordCellDelegate::severalLinesStayInTheirRow()
{
    Table twoLines;
    Table oneLine;
    for (Table* table : {&twoLines, &oneLine}) {
        table->view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->view.verticalHeader()->setDefaultSectionSize(table->view.fontMetrics().height() + 6);
        table->model.item(1, 0)->setText(QString());
    }
    twoLines.model.item(0, 0)->setText(QStringLiteral("第一行\r\n第二行"));
    oneLine.model.item(0, 0)->setText(QStringLiteral("第一行⏎第二行"));
    const QImage shown = twoLines.image();
    QVERIFY(shown == oneLine.image());
    // The second line is in sight, not cut away: the cell differs from one holding the first line only.
    oneLine.model.item(0, 0)->setText(QStringLiteral("第一行"));
    QVERIFY(shown != oneLine.image());
}

QTEST_MAIN(TestRecordCellDelegate)
#include "tst_RecordCellDelegate.moc"
