#include "browser/RecordListModel.h"

RecordListModel::RecordListModel(QObject* parent) : QAbstractTableModel(parent)
{
    for (int c = 0; c < RecordColumns::Count; ++c)
        m_titles[size_t(c)] = RecordColumns::title(c);
}

int RecordListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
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
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    m_rows.squeeze();
    endResetModel();
}

void RecordListModel::appendRows(QList<ListedRecord>&& rows)
{
    if (rows.isEmpty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    if (m_rows.isEmpty()) {
        m_rows = std::move(rows);
    } else {
        for (ListedRecord& row : rows)
            m_rows.append(std::move(row));
    }
    endInsertRows();
}

QString RecordListModel::cellText(int row, int column) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    return m_rows.at(row).cellText(column);
}

void RecordListModel::setHeaderTitle(int column, const QString& title)
{
    if (column < 0 || column >= RecordColumns::Count || m_titles[size_t(column)] == title)
        return;
    m_titles[size_t(column)] = title;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}
