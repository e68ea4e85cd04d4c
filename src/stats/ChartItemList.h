#pragma once

#include <QList>
#include <QString>

#include "stats/ChartItem.h"

// The ordered items a pie chart shows, with the texts of its legend. Plain data,
// so the counting can be checked without a screen.
class ChartItemList {
public:
    ChartItemList() = default;
    explicit ChartItemList(QList<ChartItem> items) : m_items(std::move(items)) {}

    // What the chart holds before any command has run: twelve items, the first
    // named "数据项1" with value 10, the others unnamed with value 0.
    static ChartItemList placeholder();

    int count() const { return static_cast<int>(m_items.size()); }
    // Keeps the items below count, drops those above, adds new empty items
    // (no name, value 0, RGB(200, 10, 10)).
    void setCount(int count);
    const ChartItem& at(int index) const { return m_items.at(index); }
    void setItem(int index, const ChartItem& item) { m_items[index] = item; }
    const QList<ChartItem>& items() const { return m_items; }

    double total() const;

    // "单位:人"
    static QString unitHeading();
    // "name value[percent%]", both numbers rounded to whole numbers: 3月份 2[100%].
    QString legendLine(int index) const;

    bool operator==(const ChartItemList&) const = default;

private:
    QList<ChartItem> m_items;
};
