/*
 * Paints a title and one horizontal percentage bar per name. setBars stores the data and asks for
 * a repaint, and paintEvent hands the stored data to draw. draw is static and takes all it needs
 * as arguments, so a caller can use it with another painter and rectangle, without a widget.
 */
#include "stats/BarChart.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

BarChart::BarChart(QWidget* parent) : QWidget(parent) {}

void BarChart::setBars(const QString& title, const QList<Bar>& bars)
{
    m_title = title;
    m_bars = bars;
    update();
}

void BarChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    draw(painter, rect(), m_title, m_bars, palette().color(QPalette::Window));
}

void BarChart::draw(QPainter& painter, const QRectF& canvas, const QString& title, const QList<Bar>& bars,
                    const std::optional<QColor>& background)
{
    // Render hint and pen change below, so both ways out must restore the caller's painter.
    painter.save();
    if (background)
        painter.fillRect(canvas, *background);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::black);

    // Measured for the painter's own device, so sizes derived from the line height follow its
    // resolution.
    const QFontMetricsF metrics(painter.font(), painter.device());
    const qreal lineHeight = metrics.height();
    const qreal margin = lineHeight * 0.5;
    QRectF area = canvas.adjusted(margin, margin, -margin, -margin);
    painter.drawText(QRectF(area.left(), area.top(), area.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     title);
    area.setTop(area.top() + lineHeight * 1.5);
    // The empty case must leave here, because the row height below divides by the number of bars.
    if (bars.isEmpty() || area.height() <= 0) {
        painter.restore();
        return;
    }

    // Names take what they need up to a third of the width; values sit after the bar.
    qreal nameWidth = 0;
    for (const Bar& bar : bars)
        nameWidth = std::max(nameWidth, metrics.horizontalAdvance(bar.name));
    nameWidth = std::min(nameWidth + margin, area.width() / 3);
    const qreal valueWidth = metrics.horizontalAdvance(QStringLiteral("100.0%")) + margin;
    const qreal barSpace = std::max<qreal>(0, area.width() - nameWidth - valueWidth);
    // Rows share the height but take at most two text lines: 3 bars in 300 units with a line
    // height of 20 get 40 each, not 100.
    const qreal rowHeight = std::min(area.height() / bars.size(), lineHeight * 2);
    const qreal barHeight = rowHeight * 0.7;

    for (qsizetype i = 0; i < bars.size(); ++i) {
        const Bar& bar = bars.at(i);
        const qreal top = area.top() + i * rowHeight;
        const QRectF nameBox(area.left(), top, nameWidth - margin, rowHeight);
        painter.drawText(nameBox, Qt::AlignRight | Qt::AlignVCenter,
                         metrics.elidedText(bar.name, Qt::ElideRight, nameBox.width()));
        // Keeps the bar inside its space; the text beside it prints the percentage unclamped.
        const qreal length = barSpace * std::clamp(bar.percent, 0.0, 100.0) / 100.0;
        const QRectF barBox(area.left() + nameWidth, top + (rowHeight - barHeight) / 2, length, barHeight);
        painter.fillRect(barBox, QColor(52, 101, 164));
        painter.drawText(QRectF(barBox.right() + margin / 2, top, valueWidth, rowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::number(bar.percent, 'f', 1) + u'%');
    }
    painter.restore();
}
