#pragma once

#include <QHash>
#include <QList>

#include "browser/ListStatement.h"
#include "browser/ListedRecord.h"
#include "browser/ViewState.h"

class RecordStore;

// What writes to a few records (the ids a change notice names) mean for a list
// already shown: which of them the view lists now, read by id, and where they
// go. A list in default order (newest id first) places a record by its id
// alone; a sorted list finds the place by ranking (SortedPlacement).
namespace ListedChanges {

struct Listed {
    qint64 id = 0;
    bool arrived = false;
    bool tracked = false;
};

struct Read {
    bool ok = false;
    QList<Listed> listed;                // the touched records the view lists now
    QHash<qint64, ListedRecord> cells;  // their texts, as the list shows them
};

// Runs on any thread; a few statements of at most a page of ids each.
Read read(RecordStore& db, const ListStatement& statement, const QList<qint64>& touched);

struct Plan {
    bool readAgain = false;   // the list must be read again instead
    QList<qint64> removed;    // listed, and no longer in the view
    QList<qint64> inserted;   // in the view, not yet listed
    QList<Listed> kept;       // listed and still in the view: flags and texts may have changed
};

// listed: the list's ids now, in list order; defaultOrder: the view is in
// default order (a sorted one asks for the list again whenever a record stays
// in it or joins it).
Plan plan(const QList<qint64>& listed, bool defaultOrder, const QList<qint64>& touched, const Read& read);

// The row of id in a list in default order, or where it would go.
int placeInDefaultOrder(const QList<qint64>& listed, qint64 id);
// The row of id, -1 when not listed.
int rowOf(const QList<qint64>& listed, bool defaultOrder, qint64 id);

inline bool defaultOrder(const ViewState& state)
{
    return state.sortColumn < 1 || state.sortColumn >= RecordColumns::Count;
}

}  // namespace ListedChanges
