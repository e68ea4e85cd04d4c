/*
 * Builds and resizes the item list behind a pie chart and formats its legend, working out each
 * percentage from the current total.
 */
#include "stats/ChartItemList.h"

ChartItemList ChartItemList::placeholder()
{
    ChartItemList list;
    list.setCount(12);
    list.m_items[0].name = QStringLiteral("数据项1");
    list.m_items[0].value = 10;
    return list;
}

void ChartItemList::setCount(int count)
{
    count = qMax(0, count);
    if (count < m_items.size())
        m_items.resize(count);
    while (m_items.size() < count)
        m_items.append(ChartItem{});
}

double ChartItemList::total() const
{
    double sum = 0.0;
    for (const ChartItem& item : m_items)
        sum += item.value;
    return sum;
}

QString ChartItemList::unitHeading()
{
    return QStringLiteral("单位:人");
}

QString ChartItemList::legendLine(int index) const
{
    const ChartItem& item = m_items.at(index);
    const double sum = total();
    const double percent = sum > 0.0 ? item.value / sum * 100.0 : 0.0;
    // One arg call fills all three places, so a "%2" inside a name stays as it is. Values 1 and 2
    // give 33% and 67%.
    return QStringLiteral("%1 %2[%3%]")
        .arg(item.name, QString::number(item.value, 'f', 0), QString::number(percent, 'f', 0));
}
