#include "browser/RecordListModel.h"

#include <QHash>

#include "browser/RecordPages.h"

RecordListModel::RecordListModel(QObject* parent) : QAbstractTableModel(parent)
{
    m_pages.reserve(cachedPages);  // a page handed out stays where it is
    for (int c = 0; c < RecordColumns::Count; ++c)
        m_titles[size_t(c)] = RecordColumns::title(c);
}

int RecordListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : RecordColumns::Count;
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return cellText(index.row(), index.column());
        case Qt::TextAlignmentRole:
            return RecordColumns::layouts[size_t(index.column())].centred ? int(Qt::AlignCenter)
                                                                          : int(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= RecordColumns::Count)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_titles[size_t(section)];
    if (role == Qt::TextAlignmentRole)
        return RecordColumns::layouts[size_t(section)].centred ? int(Qt::AlignCenter)
                                                               : int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void RecordListModel::clear()
{
    m_pages.clear();
    if (m_ids.isEmpty())
        return;
    beginResetModel();
    m_ids.clear();
    m_ids.squeeze();
    endResetModel();
}

void RecordListModel::appendIds(QList<qint64>&& ids)
{
    if (ids.isEmpty())
        return;
    const int first = int(m_ids.size());
    // A page read while the list was shorter does not cover the rows now added to it.
    const int lastPage = first == 0 ? -1 : (first - 1) / RecordPages::pageRows;
    std::erase_if(m_pages, [lastPage](const Page& page) { return page.number == lastPage; });
    beginInsertRows({}, first, first + int(ids.size()) - 1);
    if (m_ids.isEmpty())
        m_ids = std::move(ids);
    else
        m_ids.append(ids);
    endInsertRows();
}

QList<qint64> RecordListModel::idsOf(const QList<int>& rows) const
{
    QList<qint64> ids;
    ids.reserve(rows.size());
    for (const int row : rows)
        ids.append(idAt(row));
    return ids;
}

const RecordListModel::Page& RecordListModel::page(int number) const
{
    ++m_useCounter;
    for (Page& cached : m_pages) {
        if (cached.number == number) {
            cached.lastUse = m_useCounter;
            return cached;
        }
    }
    Page* slot = nullptr;
    if (int(m_pages.size()) < cachedPages) {
        slot = &m_pages.emplace_back();
    } else {
        slot = &*std::min_element(m_pages.begin(), m_pages.end(),
                                  [](const Page& a, const Page& b) { return a.lastUse < b.lastUse; });
    }
    const int first = number * RecordPages::pageRows;
    const int rows = qMin(RecordPages::pageRows, int(m_ids.size()) - first);
    QHash<qint64, ListedRecord> found;
    // A page that cannot be read shows empty cells; the next refresh tries again.
    if (m_db)
        RecordPages::readCells(*m_db, m_ids.constData() + first, rows, found);
    ++m_pageReads;
    slot->number = number;
    slot->rows = rows;
    slot->lastUse = m_useCounter;
    slot->records.assign(size_t(rows), ListedRecord());
    for (int i = 0; i < rows; ++i) {
        // Matched by id: a page never puts one record's texts under another's id.
        auto it = found.find(m_ids.at(first + i));
        if (it != found.end())
            slot->records[size_t(i)] = *it;
    }
    return *slot;
}

const ListedRecord* RecordListModel::recordAt(int row) const
{
    if (row < 0 || row >= m_ids.size())
        return nullptr;
    const Page& cached = page(row / RecordPages::pageRows);
    const int offset = row % RecordPages::pageRows;
    if (offset >= cached.rows)
        return nullptr;
    const ListedRecord& record = cached.records[size_t(offset)];
    return record.id() == 0 ? nullptr : &record;
}

RecordRow RecordListModel::record(int row) const
{
    if (const ListedRecord* found = recordAt(row))
        return found->toRow();
    RecordRow gone;
    gone.id = idAt(row);
    return gone;
}

QString RecordListModel::cellText(int row, int column) const
{
    if (row < 0 || row >= m_ids.size())
        return {};
    if (column == RecordColumns::Id)
        return QString::number(m_ids.at(row));
    const ListedRecord* record = recordAt(row);
    return record ? record->cellText(column) : QString();
}

void RecordListModel::setHeaderTitle(int column, const QString& title)
{
    if (column < 0 || column >= RecordColumns::Count || m_titles[size_t(column)] == title)
        return;
    m_titles[size_t(column)] = title;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}
