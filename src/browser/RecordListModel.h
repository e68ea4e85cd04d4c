#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <array>

#include "browser/ListedRecord.h"
#include "browser/RecordColumns.h"

// The rows of the record list. Rows are kept as compact records and their cell
// texts made on demand, so 100,000 records stay cheap; sorting is the query's job.
class RecordListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void clear();
    void appendRows(QList<ListedRecord>&& rows);
    RecordRow record(int row) const { return m_rows.at(row).toRow(); }
    QString cellText(int row, int column) const;

    // Header titles are changed by the list refresh (sort arrows).
    void setHeaderTitle(int column, const QString& title);
    QString headerTitle(int column) const { return m_titles[size_t(column)]; }

private:
    QList<ListedRecord> m_rows;
    std::array<QString, RecordColumns::Count> m_titles;
};
