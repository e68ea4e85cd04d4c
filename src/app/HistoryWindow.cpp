#include "app/HistoryWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/MaskedNumber.h"
#include "common/ProductTexts.h"
#include "common/Prompts.h"
#include "common/WindowFrame.h"
#include "store/RecordStore.h"

HistoryWindow::HistoryWindow(RecordStore& db, Prompts& prompts, qint64 id, std::function<void()> afterRestore,
                             QWidget* parent)
    : QDialog(parent), m_db(db), m_prompts(prompts), m_id(id), m_afterRestore(std::move(afterRestore))
{
    m_worker.setMaxThreadCount(1);
    setObjectName(QStringLiteral("historyWindow"));
    setWindowTitle(QStringLiteral("修改历史"));

    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("historyTable"));
    m_table->setAccessibleName(QStringLiteral("修改历史"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("操作者"), QStringLiteral("操作"),
                                        QStringLiteral("字段"), QStringLiteral("原值"), QStringLiteral("新值")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(At, 140);
    m_table->setColumnWidth(Old, 160);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &HistoryWindow::updateButton);

    m_restoreButton = new QPushButton(QStringLiteral("恢复到此版本"), this);
    m_restoreButton->setObjectName(QStringLiteral("restoreVersion"));
    m_restoreButton->setAccessibleName(QStringLiteral("恢复到此版本"));
    m_restoreButton->setAutoDefault(false);
    connect(m_restoreButton, &QPushButton::clicked, this, &HistoryWindow::restoreSelected);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_restoreButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(buttons);
    updateButton();
    WindowFrame::resizeWithinScreen(this, QSize(760, 420), parent);
    load();
}

HistoryWindow::~HistoryWindow()
{
    m_worker.waitForDone();
}

void HistoryWindow::setMaskedNumbers(bool masked)
{
    m_masked = masked;
    showLines();
}

void HistoryWindow::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    updateButton();
}

void HistoryWindow::load()
{
    setBusy(true);
    RecordStore* db = &m_db;
    const qint64 id = m_id;
    QPointer<HistoryWindow> self(this);
    m_worker.start([self, db, id] {
        const RecordHistory::Read read = RecordHistory::read(*db, id);
        QMetaObject::invokeMethod(
            self,
            [self, read] {
                if (self)
                    self->arrived(read);
            },
            Qt::QueuedConnection);
    });
}

void HistoryWindow::arrived(const RecordHistory::Read& read)
{
    setBusy(false);
    m_lines = read.lines;
    showLines();
    if (!read.ok)
        m_prompts.error(this, ProductTexts::noticeTitle(), ProductTexts::operationFailed());
    Q_EMIT shown(read.ok);
    if (m_closeWhenDone)
        QDialog::reject();
}

void HistoryWindow::showLines()
{
    m_table->setRowCount(int(m_lines.size()));
    for (int row = 0; row < m_lines.size(); ++row) {
        const RecordHistory::Line& line = m_lines.at(row);
        const bool masked = m_masked && line.field == RecordTable::Tel;
        const QString texts[ColumnCount] = {
            line.at,
            line.who,
            line.how,
            RecordHistory::fieldTitle(line.field),
            masked && !line.old.isEmpty() ? MaskedNumber::shown(line.old) : line.old,
            masked && !line.now.isEmpty() ? MaskedNumber::shown(line.now) : line.now,
        };
        for (int column = 0; column < ColumnCount; ++column)
            m_table->setItem(row, column, new QTableWidgetItem(texts[column]));
    }
    updateButton();
}

void HistoryWindow::restoreSelected()
{
    const QList<QTableWidgetItem*> selected = m_table->selectedItems();
    if (m_busy || m_readOnly || selected.isEmpty())
        return;
    const int row = selected.first()->row();
    if (row < 0 || row >= m_lines.size())
        return;
    setBusy(true);
    RecordStore* db = &m_db;
    const qint64 id = m_id;
    const qint64 change = m_lines.at(row).change;
    QPointer<HistoryWindow> self(this);
    m_worker.start([self, db, id, change] {
        const RecordSave::Outcome outcome = RecordSave::restoreVersion(*db, id, change);
        QMetaObject::invokeMethod(
            self,
            [self, outcome] {
                if (self)
                    self->restored(outcome);
            },
            Qt::QueuedConnection);
    });
}

void HistoryWindow::restored(RecordSave::Outcome outcome)
{
    setBusy(false);
    const QString message = RecordSave::message(outcome);
    if (!message.isEmpty())
        m_prompts.notice(this, ProductTexts::noticeTitle(), message);
    Q_EMIT restoreEnded(outcome);
    if (outcome == RecordSave::Outcome::Saved) {
        if (m_afterRestore)
            m_afterRestore();
        // The restore is a change of its own, at the top of the history.
        if (!m_closeWhenDone) {
            load();
            return;
        }
    }
    if (m_closeWhenDone)
        QDialog::reject();
}

void HistoryWindow::setBusy(bool busy)
{
    m_busy = busy;
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    updateButton();
}

void HistoryWindow::updateButton()
{
    m_restoreButton->setEnabled(!m_busy && !m_readOnly && !m_table->selectedItems().isEmpty());
}

void HistoryWindow::reject()
{
    // A restore's answer needs a window to tell it.
    if (m_busy) {
        m_closeWhenDone = true;
        return;
    }
    QDialog::reject();
}
