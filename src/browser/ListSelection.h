#pragma once

#include <QList>
#include <utility>
#include <vector>

class QItemSelectionModel;

// The selected rows of the record list, top to bottom, each once. Taken by
// selection ranges rather than selectedRows(): a whole list selected is one
// range, not a million indexes, and a row counts as selected even where the
// hidden id column is not part of its selection.
namespace ListSelection {

QList<int> rows(const QItemSelectionModel* selection);

// The same rows as runs of first and last row, top to bottom, none touching
// another: a whole list selected costs one pair.
using Spans = std::vector<std::pair<int, int>>;
Spans spans(const QItemSelectionModel* selection);
// Rows the spans cover.
qsizetype rowCount(const Spans& spans);
// The ids of the rows spans names, top to bottom; rows beyond ids are left out.
QList<qint64> idsOf(const Spans& spans, const QList<qint64>& ids);

}  // namespace ListSelection
