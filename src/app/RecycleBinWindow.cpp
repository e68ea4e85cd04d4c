#include "app/RecycleBinWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/MaskedNumber.h"
#include "common/Prompts.h"
#include "common/WindowFrame.h"
#include "records/RecordColumns.h"
#include "store/RecordStore.h"

namespace {

const QString binTitle = QStringLiteral("回收站");

// 删除时间, 删除者, then the record's nine fields under the list's titles.
QStringList headerTitles()
{
    QStringList titles{QStringLiteral("删除时间"), QStringLiteral("删除者")};
    for (int field = 0; field < RecordTable::FieldCount; ++field)
        titles << RecordColumns::title(RecordColumns::columnOf(RecordTable::Field(field)));
    return titles;
}

}  // namespace

RecycleBinWindow::RecycleBinWindow(RecordStore& store, Prompts& prompts, AccountRights rights, bool masked,
                                   QWidget* parent)
    : QDialog(parent), m_store(store), m_prompts(prompts), m_mayRestore(rights.writesRecords),
      m_mayErase(rights.administers && rights.writesRecords), m_masked(masked)
{
    m_worker.setMaxThreadCount(1);
    setObjectName(QStringLiteral("recycleBinWindow"));
    setWindowTitle(binTitle);
    setAccessibleName(binTitle);

    const QStringList titles = headerTitles();
    m_table = new QTableWidget(0, int(titles.size()), this);
    m_table->setObjectName(QStringLiteral("recycleBinTable"));
    m_table->setAccessibleName(QStringLiteral("回收站中的记录"));
    m_table->setHorizontalHeaderLabels(titles);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_status = new QLabel(QStringLiteral("正在读取…"), this);
    m_status->setObjectName(QStringLiteral("recycleBinStatus"));
    m_status->setAccessibleName(m_status->text());

    m_restore = new QPushButton(QStringLiteral("恢复"), this);
    m_restore->setObjectName(QStringLiteral("restoreButton"));
    m_restore->setAccessibleName(m_restore->text());
    m_restore->setAutoDefault(false);
    m_erase = new QPushButton(QStringLiteral("彻底删除"), this);
    m_erase->setObjectName(QStringLiteral("eraseButton"));
    m_erase->setAccessibleName(m_erase->text());
    m_erase->setAutoDefault(false);
    m_erase->setVisible(m_mayErase);
    auto* closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setAccessibleName(closeButton->text());
    closeButton->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_restore);
    buttons->addWidget(m_erase);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    WindowFrame::resizeWithinScreen(this, QSize(900, 480), parent);

    connect(m_restore, &QPushButton::clicked, this, &RecycleBinWindow::restoreSelected);
    connect(m_erase, &QPushButton::clicked, this, &RecycleBinWindow::eraseSelected);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &RecycleBinWindow::updateButtons);
    updateButtons();
    load();
}

RecycleBinWindow::~RecycleBinWindow()
{
    m_worker.waitForDone();
}

void RecycleBinWindow::load()
{
    m_idle = false;
    updateButtons();
    QPointer<RecycleBinWindow> self(this);
    RecordStore* store = &m_store;
    m_worker.start([self, store] {
        bool readable = false;
        const QList<RecycleBin::Entry> entries = RecycleBin::entries(*store, &readable);
        QMetaObject::invokeMethod(
            self, [self, entries, readable] { self->present(entries, readable); }, Qt::QueuedConnection);
    });
}

void RecycleBinWindow::present(const QList<RecycleBin::Entry>& entries, bool readable)
{
    m_entries = entries;
    m_table->clearContents();
    m_table->setRowCount(int(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        const RecycleBin::Entry& entry = entries.at(row);
        m_table->setItem(row, 0, new QTableWidgetItem(entry.deletedAt));
        m_table->setItem(row, 1, new QTableWidgetItem(entry.deletedBy));
        for (int field = 0; field < RecordTable::FieldCount; ++field) {
            const QString& value = entry.record[RecordTable::Field(field)];
            const QString shown = m_masked && field == RecordTable::Tel ? MaskedNumber::shown(value)
                                                                         : RecordColumns::cellPrefix(value);
            m_table->setItem(row, 2 + field, new QTableWidgetItem(shown));
        }
    }
    m_status->setText(readable ? QStringLiteral("共 %1 条").arg(entries.size())
                               : QStringLiteral("无法读取回收站：%1").arg(m_store.lastError()));
    m_status->setAccessibleName(m_status->text());
    m_idle = true;
    updateButtons();
    Q_EMIT loaded();
}

const RecycleBin::Entry* RecycleBinWindow::selected() const
{
    const int row = m_table->currentRow();
    const QList<QTableWidgetItem*> items = m_table->selectedItems();
    if (items.isEmpty() || row < 0 || row >= m_entries.size())
        return nullptr;
    return &m_entries.at(row);
}

void RecycleBinWindow::updateButtons()
{
    const bool chosen = m_idle && selected();
    m_restore->setEnabled(chosen && m_mayRestore);
    m_erase->setEnabled(chosen && m_mayErase);
}

void RecycleBinWindow::restoreSelected()
{
    const RecycleBin::Entry* chosen = selected();
    if (!chosen || !m_idle || !m_mayRestore)
        return;
    const RecycleBin::Entry entry = *chosen;
    m_idle = false;
    updateButtons();
    QPointer<RecycleBinWindow> self(this);
    RecordStore* store = &m_store;
    m_worker.start([self, store, entry] {
        const RecycleBin::Restored outcome = RecycleBin::restore(*store, entry);
        QMetaObject::invokeMethod(
            self, [self, outcome, entry] { self->finishRestore(outcome, entry); }, Qt::QueuedConnection);
    });
}

void RecycleBinWindow::finishRestore(RecycleBin::Restored outcome, const RecycleBin::Entry& entry)
{
    const QString who = entry.record.yps;
    switch (outcome) {
        case RecycleBin::Restored::Restored:
            Q_EMIT restored(entry.record.id);
            break;
        case RecycleBin::Restored::Taken:
            m_prompts.notice(this, binTitle,
                             QStringLiteral("应聘者“%1”（电话号码相同）已经重新添加，未恢复。").arg(who));
            break;
        case RecycleBin::Restored::IdTaken:
            m_prompts.notice(this, binTitle,
                             QStringLiteral("这条记录的编号已被另一条记录使用，未恢复。"));
            break;
        case RecycleBin::Restored::Gone:
            m_prompts.notice(this, binTitle, QStringLiteral("这条记录已不在回收站中。"));
            break;
        case RecycleBin::Restored::Failed:
            m_prompts.error(this, binTitle, QStringLiteral("恢复失败：%1").arg(m_store.lastError()));
            break;
    }
    load();
}

void RecycleBinWindow::eraseSelected()
{
    const RecycleBin::Entry* chosen = selected();
    if (!chosen || !m_idle || !m_mayErase)
        return;
    const qint64 change = chosen->change;
    if (!m_prompts.question(this, binTitle,
                            QStringLiteral("彻底删除后这条记录无法再恢复。确定要彻底删除吗？")))
        return;
    m_idle = false;
    updateButtons();
    QPointer<RecycleBinWindow> self(this);
    RecordStore* store = &m_store;
    m_worker.start([self, store, change] {
        const bool erased = RecycleBin::erase(*store, change);
        QMetaObject::invokeMethod(self, [self, erased] { self->finishErase(erased); }, Qt::QueuedConnection);
    });
}

void RecycleBinWindow::finishErase(bool erased)
{
    if (!erased)
        m_prompts.error(this, binTitle, QStringLiteral("彻底删除失败：%1").arg(m_store.lastError()));
    load();
}
