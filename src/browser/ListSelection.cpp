/*
 * Reduces a selection model to sorted, separate runs of rows, from which rows() and idsOf() derive
 * row numbers or ids. Both work out the size of their result before filling it, so a large
 * selection does not grow it step by step.
 */
#include "browser/ListSelection.h"

#include <QItemSelectionModel>
#include <algorithm>

ListSelection::Spans ListSelection::spans(const QItemSelectionModel* selection)
{
    Spans spans;
    if (!selection)
        return spans;
    // The ranges, not the rows, are sorted and merged: a whole million-row list
    // selected is one range.
    for (const QItemSelectionRange& range : selection->selection())
        spans.emplace_back(range.top(), range.bottom());
    std::sort(spans.begin(), spans.end());
    Spans merged;
    // Sorted by top, a range can only meet the last run. The + 1 joins neighbours too: (2,4) and
    // (5,7) become (2,7).
    for (const auto& [top, bottom] : spans) {
        if (!merged.empty() && top <= merged.back().second + 1)
            merged.back().second = qMax(merged.back().second, bottom);
        else
            merged.emplace_back(top, bottom);
    }
    return merged;
}

qsizetype ListSelection::rowCount(const Spans& spans)
{
    qsizetype total = 0;
    for (const auto& [top, bottom] : spans)
        total += bottom - top + 1;
    return total;
}

QList<int> ListSelection::rows(const QItemSelectionModel* selection)
{
    const Spans merged = spans(selection);
    QList<int> rows;
    rows.reserve(rowCount(merged));
    for (const auto& [top, bottom] : merged) {
        for (int row = top; row <= bottom; ++row)
            rows.append(row);
    }
    return rows;
}

QList<qint64> ListSelection::idsOf(const Spans& spans, const QList<qint64>& ids)
{
    qsizetype total = 0;
    // Clipped to the valid indexes, as in the copy loop below, so that out stays inside picked:
    // with 5 ids, (3,9) counts 2, and (7,9) counts 0 instead of -2.
    for (const auto& [top, bottom] : spans)
        total += qMax<qsizetype>(0, qMin<qsizetype>(bottom, ids.size() - 1) - qMax(top, 0) + 1);
    QList<qint64> picked(total);
    qint64* out = picked.data();
    for (const auto& [top, bottom] : spans) {
        const qsizetype first = qMax(top, 0);
        const qsizetype last = qMin<qsizetype>(bottom, ids.size() - 1);
        if (first <= last)
            out = std::copy(ids.cbegin() + first, ids.cbegin() + last + 1, out);
    }
    return picked;
}
