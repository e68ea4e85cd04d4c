/*
 * Draws a list of chart items as a tilted pie with a side wall and a legend, on the widget or on a
 * printed page. paintEvent and printInto both end in the static draw, which takes its canvas,
 * items and background as arguments, so screen and paper share one drawing. draw lays out the
 * legend first, because its width decides the room left for the pie, then paints the walls and
 * last the top faces. The setters change the held items and schedule a repaint.
 */
#include "stats/PieChart.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QtMath>

namespace {

constexpr qreal margin = 8;
// A pie 400 wide is 200 high.
constexpr qreal tilt = 0.5;  // height of the pie's ellipse relative to its width
constexpr qreal legendSquare = 10;
constexpr qreal legendGap = 6;
const QColor outlineColour(80, 80, 80);

// Angles follow QPainterPath::arcTo: 0 is three o'clock and they grow counter-clockwise. The sine
// is subtracted because y grows downwards, so -90 gives the lowest point of the rim.
QPointF onEllipse(const QRectF& rect, qreal degrees)
{
    const qreal radians = qDegreesToRadians(degrees);
    return {rect.center().x() + rect.width() / 2 * qCos(radians),
            rect.center().y() - rect.height() / 2 * qSin(radians)};
}

// The visible part of the side wall below one slice between two angles of the
// front half (counter-clockwise degrees, -180 .. 0).
QPainterPath wallPiece(const QRectF& top, qreal from, qreal to)
{
    const QRectF bottom = top.translated(0, PieChart::wallDepth);
    QPainterPath path(onEllipse(top, from));
    // Along the top rim, straight down, then back along the lower rim with the sweep reversed, so
    // that the outline does not cross itself.
    path.arcTo(top, from, to - from);
    path.lineTo(onEllipse(bottom, to));
    path.arcTo(bottom, to, from - to);
    path.closeSubpath();
    return path;
}

// Sized in pixels, not points, so the text scales with the painter's transform and keeps its
// proportion to the pie on a high-resolution printer.
QFont legendFont()
{
    QFont font;
    font.setPixelSize(12);
    return font;
}

}  // namespace

PieChart::PieChart(QWidget* parent) : QWidget(parent) {}

void PieChart::setItems(const ChartItemList& items)
{
    m_items = items;
    update();
}

void PieChart::setItemCount(int count)
{
    m_items.setCount(count);
    update();
}

// The lowest byte is red: 0x0000FF gives pure red, 0xFF0000 pure blue.
QColor PieChart::colourOf(quint32 bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

void PieChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    draw(painter, rect(), m_items, palette().color(QPalette::Button));
}

void PieChart::printInto(QPrinter& printer, QPainter& painter, const QRect& boxTenthsMm) const
{
    // An inch has 254 tenths of a millimetre: at 1200 dpi a tenth is about 4.72 device pixels and
    // a box side of 750 about 3543.
    const qreal perTenth = printer.resolution() / 254.0;
    const QRectF box(boxTenthsMm.left() * perTenth, boxTenthsMm.top() * perTenth, boxTenthsMm.width() * perTenth,
                     boxTenthsMm.height() * perTenth);
    // The chart keeps its on-screen proportions, scaled to fit the box.
    const QSizeF canvas = size().isEmpty() ? QSizeF(616, 529) : QSizeF(size());
    // The smaller ratio fits both directions without distortion; the fallback canvas above keeps
    // an empty widget from dividing by zero.
    const qreal scale = qMin(box.width() / canvas.width(), box.height() / canvas.height());

    painter.save();
    // The box is in page coordinates, so the clip must be set before the translation; afterwards
    // it would be shifted twice.
    painter.setClipRect(box);
    painter.translate(box.topLeft());
    painter.scale(scale, scale);
    draw(painter, QRectF(QPointF(0, 0), canvas), m_items, std::nullopt);
    painter.restore();
}

void PieChart::draw(QPainter& painter, const QRectF& canvas, const ChartItemList& items,
                    const std::optional<QColor>& background)
{
    painter.save();
    if (background)
        painter.fillRect(canvas, *background);

    const double total = items.total();
    // Without a positive total neither legend nor pie is drawn, and the division by total further
    // down is never reached.
    if (total <= 0) {
        painter.restore();
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(legendFont());

    // Legend column at the right: its widest line decides where the pie ends.
    const QFontMetricsF metrics(painter.font(), painter.device());
    const qreal lineHeight = qMax<qreal>(metrics.height(), legendSquare) + 4;
    qreal textWidth = metrics.horizontalAdvance(ChartItemList::unitHeading());
    QStringList lines;
    for (int i = 0; i < items.count(); ++i) {
        lines.append(items.legendLine(i));
        textWidth = qMax(textWidth, metrics.horizontalAdvance(lines.last()));
    }
    const qreal legendWidth = legendSquare + legendGap + textWidth;
    const qreal legendLeft = canvas.right() - margin - legendWidth;
    // One line more than there are items, for the heading.
    const qreal legendHeight = lineHeight * (items.count() + 1);
    // Centred vertically; a legend taller than the canvas starts at the margin and runs out at the
    // bottom.
    qreal y = canvas.top() + qMax(margin, (canvas.height() - legendHeight) / 2);

    painter.setPen(Qt::black);
    painter.drawText(QRectF(legendLeft, y, legendWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     ChartItemList::unitHeading());
    y += lineHeight;
    for (int i = 0; i < items.count(); ++i) {
        const QRectF square(legendLeft, y + (lineHeight - legendSquare) / 2, legendSquare, legendSquare);
        painter.setPen(QPen(outlineColour, 1));
        painter.setBrush(colourOf(items.at(i).colour));
        painter.drawRect(square);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(square.right() + legendGap, y, textWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         lines.at(i));
        y += lineHeight;
    }

    // The pie fills what is left of the legend, its wall included.
    const qreal availWidth = legendLeft - canvas.left() - 2 * margin;
    const qreal availHeight = canvas.height() - 2 * margin - wallDepth;
    // On a canvas 529 high, availHeight is 529 - 16 - 55 = 458, which allows a width of 916, so
    // there the width beside the legend usually sets the size.
    const qreal pieWidth = qMin(availWidth, availHeight / tilt);
    if (pieWidth <= 0) {
        painter.restore();
        return;
    }
    const qreal pieHeight = pieWidth * tilt;
    const QRectF top(canvas.left() + margin + (availWidth - pieWidth) / 2,
                     canvas.top() + margin + (availHeight - pieHeight) / 2, pieWidth, pieHeight);

    // Slices run clockwise from nine o'clock: counter-clockwise angles fall from 180.
    struct Slice {
        qreal from;
        qreal to;
        QColor colour;
    };
    QList<Slice> slices;
    qreal angle = 180;
    for (const ChartItem& item : items.items()) {
        // Such an item gets no slice but keeps its legend line.
        if (item.value <= 0)
            continue;
        // Values 1 and 3 give spans of 90 and 270 degrees: the first slice covers 90 to 180, the
        // second -180 to 90.
        const qreal span = item.value / total * 360;
        slices.append({angle - span, angle, colourOf(item.colour)});
        angle -= span;
    }

    painter.setPen(QPen(outlineColour, 1));
    // Only the front half of the wall (-180 .. 0 degrees) faces the viewer.
    for (const Slice& slice : slices) {
        // Clipped to the front half: the slice from -180 to 90 has a wall from -180 to 0, while
        // one from 90 to 180 lies wholly behind and is skipped.
        const qreal from = qMax<qreal>(slice.from, -180);
        const qreal to = qMin<qreal>(slice.to, 0);
        if (to <= from)
            continue;
        painter.setBrush(slice.colour.darker(150));
        painter.drawPath(wallPiece(top, from, to));
    }
    // The faces come after all walls, so their outlines lie on top along the shared rim.
    for (const Slice& slice : slices) {
        QPainterPath path(top.center());
        path.arcTo(top, slice.to, slice.from - slice.to);
        path.closeSubpath();
        painter.setBrush(slice.colour);
        painter.drawPath(path);
    }
    painter.restore();
}
