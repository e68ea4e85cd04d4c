#pragma once

#include <QList>

class QItemSelectionModel;

// The selected rows of the record list, top to bottom, each once. Taken by
// selection ranges rather than selectedRows(): a whole list selected is one
// range, not a million indexes, and a row counts as selected even where the
// hidden id column is not part of its selection.
namespace ListSelection {

QList<int> rows(const QItemSelectionModel* selection);

}  // namespace ListSelection
