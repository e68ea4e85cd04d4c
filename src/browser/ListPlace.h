#pragma once

#include <QList>
#include <QtGlobal>
#include <vector>

class QTableView;
class RecordListModel;

// Where the user is in the record list, held by record id rather than by row:
// the selected records, the current cell's record and the record at the top of
// the view. A refresh caused by a colleague's write takes it just before the new
// rows replace the old and puts it back just after, so rows added or removed
// elsewhere do not move the user. Records that are gone drop out of the
// selection; the top and the current cell then keep their row number, clamped to
// the new list.
class ListPlace {
public:
    // Without the selection only the view's position is taken, which costs the
    // same at any list size.
    static ListPlace capture(const QTableView& list, const RecordListModel& model, bool withSelection = true);
    void restore(QTableView& list, const RecordListModel& model) const;

    qint64 topId() const { return m_topId; }
    // -1 when the list was empty.
    int topRow() const { return m_topRow; }
    int visibleRows() const { return m_visibleRows; }

private:
    void keepSelected(QList<qint64>&& ids);
    bool wasSelected(qint64 id) const;

    // Ids are handed out in order, so selected ones usually lie close together: then
    // one bit per id from the lowest, which a whole million-row list selected fills
    // and reads back in a few milliseconds; else the ids sorted.
    std::vector<quint64> m_selectedBits;
    qint64 m_lowestSelected = 0;
    QList<qint64> m_selectedSorted;
    bool m_anySelected = false;
    qint64 m_currentId = 0;
    int m_currentRow = -1;
    int m_currentColumn = 0;
    qint64 m_topId = 0;
    int m_topRow = -1;
    int m_visibleRows = 0;
    int m_horizontal = 0;
};
