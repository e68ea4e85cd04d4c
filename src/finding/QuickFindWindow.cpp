#include "finding/QuickFindWindow.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include "common/MaskedNumber.h"
#include "common/WindowFrame.h"

namespace {

const QString headers[] = {QStringLiteral("日期"),   QStringLiteral("主体"),     QStringLiteral("邀约者"),
                           QStringLiteral("应聘者"), QStringLiteral("联系电话"), QStringLiteral("面试人")};

}  // namespace

int QuickFindModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_hits.size());
}

int QuickFindModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(std::size(headers));
}

QVariant QuickFindModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_hits.size())
        return {};
    const QuickFindIndex::Hit& hit = m_hits.at(index.row());
    switch (index.column()) {
    case 0: return hit.date;
    case 1: return hit.entity;
    case 2: return hit.inviter;
    case 3: return hit.applicant;
    case 4: return m_masked ? MaskedNumber::shown(hit.telephone) : hit.telephone;
    case 5: return hit.interviewer;
    }
    return {};
}

QVariant QuickFindModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    return headers[section];
}

void QuickFindModel::setMaskedNumbers(bool masked)
{
    if (masked == m_masked)
        return;
    m_masked = masked;
    if (!m_hits.isEmpty())
        Q_EMIT dataChanged(index(0, 4), index(int(m_hits.size()) - 1, 4));
}

void QuickFindModel::setHits(const QList<QuickFindIndex::Hit>& hits)
{
    beginResetModel();
    m_hits = hits;
    endResetModel();
}

QuickFindWindow::QuickFindWindow(QuickFindIndex& index, QWidget* parent) : QDialog(parent), m_index(index)
{
    setObjectName(QStringLiteral("快速查找"));
    setWindowTitle(QStringLiteral("快速查找"));
    m_worker.setMaxThreadCount(1);

    auto* label = new QLabel(QStringLiteral("查找（姓名、拼音、首字母或电话号码）："), this);
    m_query = new QLineEdit(this);
    m_query->setObjectName(QStringLiteral("快速查找框"));
    m_query->setAccessibleName(QStringLiteral("快速查找"));
    label->setBuddy(m_query);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("快速查找结果"));
    m_list->setAccessibleName(QStringLiteral("查找结果"));
    m_list->setModel(&m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->horizontalHeader()->setStretchLastSection(true);
    // Room for a date with its time of day and an eleven-digit number.
    const int widths[] = {130, 100, 70, 80, 110};
    for (int column = 0; column < int(std::size(widths)); ++column)
        m_list->setColumnWidth(column, m_list->fontMetrics().horizontalAdvance(u'0') * widths[column] / 8);
    m_status = new QLabel(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_query);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_status);

    connect(m_query, &QLineEdit::textChanged, this, &QuickFindWindow::ask);
    connect(m_list, &QTableView::doubleClicked, this, [this](const QModelIndex& at) { activateRow(at.row()); });
    m_query->installEventFilter(this);
    m_list->installEventFilter(this);
    WindowFrame::resizeWithinScreen(this, QSize(640, 420), parent);
    if (!m_index.isReady())
        m_status->setText(QStringLiteral("正在建立查找索引…"));
}

QuickFindWindow::~QuickFindWindow()
{
    m_worker.waitForDone();
}

void QuickFindWindow::showBuildProgress(qint64 done, qint64 total)
{
    if (m_index.isReady())
        return;
    const int percent = total > 0 ? int(done * 100 / total) : 0;
    m_status->setText(QStringLiteral("正在建立查找索引… %1%").arg(percent));
}

void QuickFindWindow::buildFinished()
{
    m_status->clear();
    if (!m_query->text().trimmed().isEmpty())
        ask();
}

void QuickFindWindow::ask()
{
    // One query at a time; a text typed meanwhile is asked for once that ends,
    // so a fast typist's keystrokes do not queue up.
    if (m_asking) {
        m_askAgain = true;
        return;
    }
    m_asking = true;
    const int generation = ++m_generation;
    const QString typed = m_query->text();
    m_worker.start([this, generation, typed] {
        const QuickFindIndex::Result result = m_index.find(typed, firstScreen);
        QMetaObject::invokeMethod(
            this, [this, generation, typed, result] { answer(generation, typed, result); }, Qt::QueuedConnection);
    });
}

void QuickFindWindow::answer(int generation, const QString& typed, const QuickFindIndex::Result& result)
{
    m_asking = false;
    if (m_askAgain) {
        m_askAgain = false;
        ask();
        return;
    }
    if (generation != m_generation)
        return;
    m_model.setHits(result.hits);
    if (!result.hits.isEmpty())
        m_list->selectRow(0);
    if (!m_index.isReady())
        m_status->setText(QStringLiteral("正在建立查找索引…"));
    else if (typed.trimmed().isEmpty())
        m_status->clear();
    else if (result.total == 0)
        m_status->setText(QStringLiteral("没有找到"));
    else if (result.total > result.hits.size())
        m_status->setText(QStringLiteral("找到%1个，列出最新的%2个").arg(result.total).arg(result.hits.size()));
    else
        m_status->setText(QStringLiteral("找到%1个").arg(result.total));
    ++m_shownAnswers;
    Q_EMIT answerShown();
}

void QuickFindWindow::activateRow(int row)
{
    const qint64 id = m_model.idAt(row);
    if (id > 0)
        Q_EMIT activated(id);
}

bool QuickFindWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const QModelIndex current = m_list->currentIndex();
            activateRow(current.isValid() ? current.row() : 0);
            return true;
        }
        // Up and down from the box move through the results.
        if (watched == m_query && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
            const int row = m_list->currentIndex().row() + (key->key() == Qt::Key_Down ? 1 : -1);
            if (row >= 0 && row < m_model.rowCount())
                m_list->selectRow(row);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
