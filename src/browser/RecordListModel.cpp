#include "browser/RecordListModel.h"

#include <QHash>

#include "browser/RecordPages.h"
#include "common/MaskedNumber.h"
#include "store/RecordStore.h"

RecordListModel::RecordListModel(QObject* parent) : QAbstractTableModel(parent)
{
    m_pages.reserve(cachedPages);  // a page handed out stays where it is
    for (int c = 0; c < RecordColumns::Count; ++c)
        m_titles[size_t(c)] = RecordColumns::title(c);
    m_reader.setMaxThreadCount(1);
}

RecordListModel::~RecordListModel()
{
    // A page read under way uses the database object that outlives the list.
    m_reader.clear();
    // Waits for the read that has already started, since clear() removes only those still queued.
    // The worker's lambda holds a bare pointer to this model, which must not go before the lambda
    // ends.
    m_reader.waitForDone();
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
        case Qt::ToolTipRole: {
            const int row = index.row();
            if (index.column() == RecordColumns::Id)
                return QString::number(m_ids.at(row));
            const Page* cached = cachedPage(row / RecordPages::pageRows);
            if (!cached) {
                requestPage(row / RecordPages::pageRows);
                return QString();
            }
            const int offset = row % RecordPages::pageRows;
            if (offset >= cached->rows || cached->records[size_t(offset)].id() == 0)
                return QString();
            if (m_masked && index.column() == RecordColumns::Tel)
                return MaskedNumber::shown(cached->records[size_t(offset)].cellText(index.column()));
            return cached->records[size_t(offset)].cellText(index.column());
        }
        case Qt::TextAlignmentRole:
            return RecordColumns::layouts[size_t(index.column())].centred ? int(Qt::AlignCenter)
                                                                          : int(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers are left to the base class, which numbers them from 1.
    if (orientation != Qt::Horizontal || section < 0 || section >= RecordColumns::Count)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_titles[size_t(section)];
    if (role == Qt::TextAlignmentRole)
        return RecordColumns::layouts[size_t(section)].centred ? int(Qt::AlignCenter)
                                                               : int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void RecordListModel::setMaskedNumbers(bool masked)
{
    if (m_masked == masked)
        return;
    m_masked = masked;
    if (!m_ids.isEmpty())
        Q_EMIT dataChanged(index(0, RecordColumns::Tel), index(int(m_ids.size()) - 1, RecordColumns::Tel),
                           {Qt::DisplayRole, Qt::ToolTipRole});
}

void RecordListModel::clear()
{
    // Done before the early return, so that reads under way are disowned even when the list is
    // already empty. Clearing the vector keeps its capacity, so the constructor's reservation
    // still holds.
    m_pages.clear();
    m_requested.clear();
    ++m_generation;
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
    // Lets the view ask for the grown page again at once. The generation stays the same, so an
    // older read may still arrive; pageArrived compares the rows it covered.
    m_requested.remove(lastPage);
    beginInsertRows({}, first, first + int(ids.size()) - 1);
    if (m_ids.isEmpty())
        m_ids = std::move(ids);
    else
        m_ids.append(ids);
    endInsertRows();
}

void RecordListModel::replaceIds(QList<qint64>&& ids)
{
    beginResetModel();
    // Cached texts may be a colleague's older version of a record: read them again.
    m_pages.clear();
    m_requested.clear();
    ++m_generation;
    m_ids = std::move(ids);
    endResetModel();
}

// The row must lie between 0 and the list's size, the latter meaning at the end. Cached pages are
// not shifted here.
void RecordListModel::insertListed(int row, const QList<qint64>& ids)
{
    if (ids.isEmpty())
        return;
    beginInsertRows({}, row, row + int(ids.size()) - 1);
    // Opens the whole gap in one move and then fills it: 9, 8 put at row 1 of 5, 7 gives 5, 0, 0,
    // 7 and then 5, 9, 8, 7.
    m_ids.insert(row, ids.size(), 0);
    std::copy(ids.cbegin(), ids.cend(), m_ids.begin() + row);
    endInsertRows();
}

void RecordListModel::removeListed(int row, int count)
{
    if (count <= 0)
        return;
    beginRemoveRows({}, row, row + count - 1);
    m_ids.remove(row, count);
    endRemoveRows();
}

void RecordListModel::keepCells(const QHash<qint64, ListedRecord>& records)
{
    // Starts from the caller's records, so a freshly read text wins over a cached one with the
    // same id.
    QHash<qint64, ListedRecord> known = records;
    for (const Page& cached : m_pages) {
        for (const ListedRecord& record : cached.records) {
            if (record.id() != 0 && !known.contains(record.id()))
                known.insert(record.id(), record);
        }
    }
    // Reads under way were for rows where they no longer are.
    ++m_generation;
    m_requested.clear();
    // A page stays only if every row it now shows is known. With pages 0 and 1 cached and a row
    // removed from page 0, page 0 takes over page 1's first row and stays, while page 1 needs a
    // row from page 2 and is dropped.
    std::erase_if(m_pages, [this, &known](const Page& cached) {
        const int first = cached.number * RecordPages::pageRows;
        const int last = qMin(int(m_ids.size()), first + RecordPages::pageRows);
        if (first >= last)
            return true;
        for (int row = first; row < last; ++row) {
            if (!known.contains(m_ids.at(row)))
                return true;
        }
        return false;
    });
    // The texts are held in known, so overwriting one page cannot lose records that another page
    // needs.
    for (Page& cached : m_pages)
        fillPage(cached, cached.number, known);
    if (!m_ids.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_ids.size()) - 1, RecordColumns::Count - 1),
                           {Qt::DisplayRole, Qt::ToolTipRole});
}

QList<qint64> RecordListModel::idsOf(const QList<int>& rows) const
{
    QList<qint64> ids;
    ids.reserve(rows.size());
    for (const int row : rows)
        ids.append(idAt(row));
    return ids;
}

// A hit counts as a use, which protects the page from being the next one replaced.
const RecordListModel::Page* RecordListModel::cachedPage(int number) const
{
    for (Page& cached : m_pages) {
        if (cached.number == number) {
            cached.lastUse = ++m_useCounter;
            return &cached;
        }
    }
    return nullptr;
}

// Once the cache is full this gives the slot used longest ago, still holding its old page, so the
// caller must refill it.
RecordListModel::Page& RecordListModel::freeSlot() const
{
    if (int(m_pages.size()) < cachedPages)
        return m_pages.emplace_back();
    return *std::min_element(m_pages.begin(), m_pages.end(),
                             [](const Page& a, const Page& b) { return a.lastUse < b.lastUse; });
}

void RecordListModel::fillPage(Page& slot, int number, const QHash<qint64, ListedRecord>& records) const
{
    const int first = number * RecordPages::pageRows;
    // The last page may be short, and a page past the end of the list gets no rows.
    const int rows = qMax(0, qMin(RecordPages::pageRows, int(m_ids.size()) - first));
    slot.number = number;
    slot.rows = rows;
    slot.lastUse = ++m_useCounter;
    slot.records.assign(size_t(rows), ListedRecord());
    for (int i = 0; i < rows; ++i) {
        // Matched by id: a page never puts one record's texts under another's id.
        auto it = records.find(m_ids.at(first + i));
        if (it != records.end())
            slot.records[size_t(i)] = *it;
    }
}

// Waits for the database on the calling thread. The page must start inside the list, which
// recordAt ensures by checking the row.
const RecordListModel::Page& RecordListModel::page(int number) const
{
    if (const Page* cached = cachedPage(number))
        return *cached;
    const int first = number * RecordPages::pageRows;
    const int rows = qMin(RecordPages::pageRows, int(m_ids.size()) - first);
    QHash<qint64, ListedRecord> found;
    // A page that cannot be read shows empty cells; the next refresh tries again.
    if (m_db)
        RecordPages::readCells(*m_db, m_ids.constData() + first, rows, found);
    ++m_pageReads;
    Page& slot = freeSlot();
    fillPage(slot, number, found);
    return slot;
}

void RecordListModel::requestPage(int number) const
{
    // Every visible cell of a missing page comes here, so without this check one repaint would
    // queue the same read many times.
    if (!m_db || m_requested.contains(number))
        return;
    m_requested.insert(number);
    const int first = number * RecordPages::pageRows;
    // The worker gets its own list of ids and never touches m_ids, which may change meanwhile.
    const QList<qint64> ids = m_ids.mid(first, RecordPages::pageRows);
    RecordStore* db = m_db;
    const int generation = m_generation;
    auto* self = const_cast<RecordListModel*>(this);
    m_reader.start([self, db, ids, generation, number] {
        QHash<qint64, ListedRecord> found;
        RecordPages::readCells(*db, ids.constData(), int(ids.size()), found);
        // The queued call runs on the model's thread, so the cache and the request set need no
        // lock.
        QMetaObject::invokeMethod(
            self,
            [self, generation, number, covered = int(ids.size()), found] {
                self->pageArrived(generation, number, covered, found);
            },
            Qt::QueuedConnection);
    });
}

void RecordListModel::pageArrived(int generation, int number, int covered, const QHash<qint64, ListedRecord>& records)
{
    // Leaves m_requested alone, because it may already hold a request for the same page number of
    // the new list.
    if (generation != m_generation)
        return;  // read for a list that is gone
    m_requested.remove(number);
    ++m_pageReads;
    const int first = number * RecordPages::pageRows;
    // For example, a read that covered 10 rows of a page that now has 30 is dropped.
    if (covered < qMin(RecordPages::pageRows, int(m_ids.size()) - first)) {
        // Rows joined the page while it was read: the view asks again for all of it.
        const int last = qMin(int(m_ids.size()), first + RecordPages::pageRows) - 1;
        Q_EMIT dataChanged(index(first, 0), index(last, RecordColumns::Count - 1));
        return;
    }
    addPage(number, records);
}

void RecordListModel::addPage(int number, const QHash<qint64, ListedRecord>& records)
{
    const int first = number * RecordPages::pageRows;
    if (first >= m_ids.size())
        return;
    // Reuses the slot that already holds this page, so no page number is cached twice.
    Page* slot = const_cast<Page*>(cachedPage(number));
    fillPage(slot ? *slot : freeSlot(), number, records);
    const int last = qMin(int(m_ids.size()), first + RecordPages::pageRows) - 1;
    Q_EMIT dataChanged(index(first, 0), index(last, RecordColumns::Count - 1), {Qt::DisplayRole, Qt::ToolTipRole});
}

// The pointer leads into the cache, so use it before another page is read or the list changes.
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
    // An unchanged title sends no signal, so setting the same one again costs no header repaint.
    if (column < 0 || column >= RecordColumns::Count || m_titles[size_t(column)] == title)
        return;
    m_titles[size_t(column)] = title;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}
