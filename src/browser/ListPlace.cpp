#include "browser/ListPlace.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

#include "browser/ListSelection.h"
#include "browser/RecordListModel.h"

namespace {

// One bit per id over at most this span of ids (8 MB); wider spreads are searched.
constexpr qint64 bitmapSpan = qint64(1) << 26;

}  // namespace

ListPlace ListPlace::capture(const QTableView& list, const RecordListModel& model, bool withSelection)
{
    ListPlace place;
    if (const QItemSelectionModel* selection = list.selectionModel()) {
        if (withSelection)
            place.keepSelected(model.idsOf(ListSelection::rows(selection)));
        const QModelIndex current = selection->currentIndex();
        if (current.isValid()) {
            place.m_currentRow = current.row();
            place.m_currentColumn = current.column();
            place.m_currentId = model.idAt(current.row());
        }
    }
    place.m_topRow = list.rowAt(0);
    if (place.m_topRow >= 0) {
        place.m_topId = model.idAt(place.m_topRow);
        const int bottom = list.rowAt(list.viewport()->height() - 1);
        place.m_visibleRows = (bottom < 0 ? model.rowCount() - 1 : bottom) - place.m_topRow + 1;
    }
    place.m_horizontal = list.horizontalScrollBar()->value();
    return place;
}

void ListPlace::keepSelected(QList<qint64>&& ids)
{
    if (ids.isEmpty())
        return;
    m_anySelected = true;
    const auto [lowest, highest] = std::minmax_element(ids.cbegin(), ids.cend());
    if (*highest - *lowest < bitmapSpan) {
        m_lowestSelected = *lowest;
        m_selectedBits.assign(size_t((*highest - *lowest) / 64 + 1), 0);
        for (const qint64 id : ids) {
            const quint64 offset = quint64(id - m_lowestSelected);
            m_selectedBits[offset / 64] |= quint64(1) << (offset % 64);
        }
        return;
    }
    m_selectedSorted = std::move(ids);
    std::sort(m_selectedSorted.begin(), m_selectedSorted.end());
}

bool ListPlace::wasSelected(qint64 id) const
{
    if (!m_anySelected)
        return false;
    if (!m_selectedBits.empty()) {
        const quint64 offset = quint64(id - m_lowestSelected);  // ids below the lowest wrap to huge offsets
        return offset / 64 < m_selectedBits.size() && (m_selectedBits[offset / 64] >> (offset % 64) & 1) != 0;
    }
    return std::binary_search(m_selectedSorted.cbegin(), m_selectedSorted.cend(), id);
}

void ListPlace::restore(QTableView& list, const RecordListModel& model) const
{
    const int rows = model.rowCount();
    QItemSelectionModel* selection = list.selectionModel();
    if (rows == 0 || !selection)
        return;

    // One walk over the new list finds every kept record; selected rows that
    // follow each other become one range, so a whole list selected stays one.
    const int lastColumn = model.columnCount() - 1;
    QItemSelection kept;
    int topRow = -1;
    int currentRow = -1;
    int runStart = -1;
    for (int row = 0; row < rows; ++row) {
        const qint64 id = model.idAt(row);
        if (id == m_topId && m_topId != 0)
            topRow = row;
        if (id == m_currentId && m_currentId != 0)
            currentRow = row;
        const bool selected = wasSelected(id);
        if (selected && runStart < 0)
            runStart = row;
        if (!selected && runStart >= 0) {
            kept.select(model.index(runStart, 0), model.index(row - 1, lastColumn));
            runStart = -1;
        }
    }
    if (runStart >= 0)
        kept.select(model.index(runStart, 0), model.index(rows - 1, lastColumn));

    if (!kept.isEmpty())
        selection->select(kept, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (m_currentRow >= 0) {
        // A current record that is gone leaves the cursor at its row number, unselected,
        // so the keyboard goes on from where the user was without acting on a neighbour.
        const int row = currentRow >= 0 ? currentRow : qBound(0, m_currentRow, rows - 1);
        selection->setCurrentIndex(model.index(row, m_currentColumn), QItemSelectionModel::NoUpdate);
    }
    if (m_topRow >= 0) {
        const int row = topRow >= 0 ? topRow : qBound(0, m_topRow, rows - 1);
        // The scroll range follows the new row count only once the view has laid
        // itself out; do it now so the top row is not clamped to the old range.
        list.doItemsLayout();
        int column = 0;
        while (column < lastColumn && list.isColumnHidden(column))
            ++column;
        list.scrollTo(model.index(row, column), QAbstractItemView::PositionAtTop);
    }
    list.horizontalScrollBar()->setValue(m_horizontal);
}
