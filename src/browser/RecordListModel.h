#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QThreadPool>
#include <array>
#include <vector>

#include "browser/ListedRecord.h"
#include "browser/RecordColumns.h"

class RecordStore;

// The rows of the record list. The list keeps only the listed ids in list order;
// the texts of the rows in view are read by id a page at a time when first shown
// and kept in a small cache of pages, so a million listed records cost a few
// megabytes. The view's reads (data()) never wait for the database: a page not
// yet cached is read on a worker and its rows repainted when it arrives, so a
// refresh or an import holding the database does not hold the window.
// cellText() reads at once, for commands and tests. A row shows what is stored
// now: a record deleted since the refresh shows its id with empty cells, never
// another record's texts. Sorting is the query's job.
class RecordListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordListModel(QObject* parent = nullptr);
    ~RecordListModel() override;

    // Where the texts are read; without it every text cell is empty.
    void setDatabase(RecordStore* db) { m_db = db; }
    // The telephone column shows MaskedNumber's form; record() and cellText()
    // keep the stored number for every command.
    void setMaskedNumbers(bool masked);
    bool masksNumbers() const { return m_masked; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void clear();
    void appendIds(QList<qint64>&& ids);
    // The whole list at once, in one reset: a refresh that keeps the user's place
    // swaps the new ids in without an empty list in between.
    void replaceIds(QList<qint64>&& ids);
    // One listed row more or less, for a colleague's write to a few records;
    // then keepCells with the texts read for them.
    // ids go in at row, in this order; count rows go from row on.
    void insertListed(int row, const QList<qint64>& ids);
    void removeListed(int row, int count);
    // After rows came or went: the pages kept are placed again by id, with these
    // records' texts new; a page that now shows a row whose texts are not at hand
    // is read again when shown.
    void keepCells(const QHash<qint64, ListedRecord>& records);
    // Cells of the records of page number, read elsewhere (the refresh reads its
    // first page itself, so the first screenful needs no second trip).
    void addPage(int number, const QHash<qint64, ListedRecord>& records);
    qint64 idAt(int row) const { return row >= 0 && row < m_ids.size() ? m_ids.at(row) : 0; }
    // The row that lists id, -1 when the view does not list it.
    int rowOf(qint64 id) const { return int(m_ids.indexOf(id)); }
    QList<qint64> idsOf(const QList<int>& rows) const;
    // Every listed id in list order; shared, not copied, until the list changes.
    QList<qint64> ids() const { return m_ids; }
    // The row as the list shows it (texts cut as read for the cells); only the id
    // when its record is gone.
    RecordRow record(int row) const;
    QString cellText(int row, int column) const;

    // Header titles are changed by the list refresh (sort arrows).
    void setHeaderTitle(int column, const QString& title);
    QString headerTitle(int column) const { return m_titles[size_t(column)]; }

    static constexpr int cachedPages = 16;
    // Page reads so far: what a test of the cache counts.
    int pageReads() const { return m_pageReads; }

private:
    struct Page {
        int number = -1;
        int rows = 0;  // listed rows the page covered when it was read
        quint64 lastUse = 0;
        std::vector<ListedRecord> records;  // a default record (id 0) where the record is gone
    };
    const ListedRecord* recordAt(int row) const;
    const Page& page(int number) const;
    const Page* cachedPage(int number) const;
    Page& freeSlot() const;
    void fillPage(Page& page, int number, const QHash<qint64, ListedRecord>& records) const;
    void requestPage(int number) const;
    void pageArrived(int generation, int number, int covered, const QHash<qint64, ListedRecord>& records);

    RecordStore* m_db = nullptr;
    bool m_masked = false;
    QList<qint64> m_ids;
    mutable std::vector<Page> m_pages;
    mutable quint64 m_useCounter = 0;
    mutable int m_pageReads = 0;
    int m_generation = 0;  // a new list drops the pages still being read for the old one
    mutable QSet<int> m_requested;
    mutable QThreadPool m_reader;  // one thread: pages for the view
    std::array<QString, RecordColumns::Count> m_titles;
};
