/*
 * Shows the contents of an ImportPreview as a summary line, two read-only tables and a button row,
 * stacked in one vertical layout. The constructor fills a model for each table and passes it to
 * addTable, which builds the label and view and appends them, so the order of the calls is the
 * order on screen. Texts are copied into labels and items, so the preview is needed only while the
 * constructor runs. The dialog applies nothing itself: its buttons just end it as accepted or
 * rejected.
 */
#include "app/ImportPreviewDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "common/WindowFrame.h"
#include "exchange/ImportPreview.h"

namespace {

// One line in a cell: a remark's line breaks are shown as in the list.
QString cellText(const QString& text)
{
    QString shown = text;
    // The pair goes first. Replacing "\n" first would leave a stray carriage return before each
    // mark.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("⏎"));
    shown.replace(u'\n', QStringLiteral("⏎"));
    return shown;
}

// Builds the items for one appendRow call, which hands them to the model. The cell holds the
// one-line form, while the tooltip keeps the text with its real line breaks.
QList<QStandardItem*> row(const QStringList& texts)
{
    QList<QStandardItem*> items;
    for (const QString& text : texts) {
        auto* item = new QStandardItem(cellText(text));
        item->setEditable(false);
        item->setToolTip(text);
        items.append(item);
    }
    return items;
}

}  // namespace

ImportPreviewDialog::ImportPreviewDialog(const ImportPreview& preview, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("importPreview"));
    setWindowTitle(QStringLiteral("导入预览"));
    // Set before the first addTable call, which fetches this layout back through layout().
    auto* layout = new QVBoxLayout(this);

    m_summary = new QLabel(preview.summaryText(), this);
    m_summary->setObjectName(QStringLiteral("previewSummary"));
    layout->addWidget(m_summary);

    auto* failures = new QStandardItemModel(0, 2, this);
    failures->setHorizontalHeaderLabels({QStringLiteral("行号"), QStringLiteral("原因")});
    for (const ImportPreview::Failure& failure : preview.failures)
        failures->appendRow(row({QString::number(failure.place), ImportPreview::reasonText(failure.reason)}));
    // Widened to 64 bits before the addition. With 350 failed lines and 100 listed, the title
    // below says "前100行"; when all of them are listed it gives no number.
    const qint64 failed = qint64(preview.counts.addFailed) + preview.counts.updateFailed;
    QString failuresTitle = QStringLiteral("失败的行：");
    if (failed > preview.failures.size())
        failuresTitle = QStringLiteral("失败的行（前%1行）：").arg(preview.failures.size());
    m_failures = addTable(failuresTitle, failures, QStringLiteral("previewFailures"), &m_failuresLabel, 1);
    // Without failing lines the list would only be an empty stop for the Tab key.
    m_failuresLabel->setHidden(preview.failures.isEmpty());
    // Hidden, not left out, so failures() and failuresLabel() return real widgets even when
    // nothing failed.
    m_failures->setHidden(preview.failures.isEmpty());

    auto* changes = new QStandardItemModel(0, 7, this);
    changes->setHorizontalHeaderLabels({QStringLiteral("行号"), QStringLiteral("操作"), QStringLiteral("应聘者"),
                                        QStringLiteral("电话号码"), QStringLiteral("字段"), QStringLiteral("原值"),
                                        QStringLiteral("新值")});
    // Each changed field gets a row of its own, with place, action, yps and tel repeated. A change
    // with three fields fills three rows, one without fields none.
    for (const ImportPreview::Change& change : preview.changes) {
        // A change that covers three records reads "更新（3个信息）"; a single record gets no count.
        QString action = change.added ? QStringLiteral("添加") : QStringLiteral("更新");
        if (change.records > 1)
            action += QStringLiteral("（%1个信息）").arg(change.records);
        for (const ImportPreview::FieldChange& field : change.fields)
            changes->appendRow(row({QString::number(change.place), action, change.yps, change.tel, field.title,
                                    field.before, field.after}));
    }
    m_changes = addTable(QStringLiteral("将添加或更改的信息（前%1个）：").arg(ImportPreview::shownChanges), changes,
                         QStringLiteral("previewChanges"), &m_changesLabel, 2);

    auto* buttons = new QDialogButtonBox(this);
    m_import = buttons->addButton(QStringLiteral("导入"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    m_import->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Room for the changes, but never past the screen.
    WindowFrame::resizeWithinScreen(this, QSize(760, 520), parent);
}

// Expects the vertical layout to be in place already. The label goes out through labelMade, the
// table is the return value, and stretch shares out spare height: 1 for failures and 2 for changes
// gives the changes twice as much.
QTableView* ImportPreviewDialog::addTable(const QString& title, QStandardItemModel* model, const QString& objectName,
                                          QLabel** labelMade, int stretch)
{
    auto* label = new QLabel(title, this);
    *labelMade = label;
    auto* table = new QTableView(this);
    table->setObjectName(objectName);
    table->setModel(model);
    // A reader names the table after its label, and each cell after its header.
    QString name = title;
    if (name.endsWith(QStringLiteral("：")))
        name.chop(1);
    table->setAccessibleName(name);
    label->setBuddy(table);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab moves on to the next widget instead of from cell to cell.
    table->setTabKeyNavigation(false);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->horizontalHeader()->setStretchLastSection(true);
    // Measures the cells, so the model has to be filled before it gets here.
    table->resizeColumnsToContents();
    // A current row gives the arrow keys a starting point once the table has the focus.
    if (model->rowCount() > 0)
        table->setCurrentIndex(model->index(0, 0));
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->addWidget(label);
    layout->addWidget(table, stretch);
    return table;
}
