#pragma once

#include <optional>

#include <QColor>
#include <QWidget>

#include "stats/ChartItemList.h"

class QPainter;
class QPrinter;

// A three-dimensional pie with a legend column at its right. The same drawing
// serves the screen (button-face background) and paper (no background).
class PieChart : public QWidget {
    Q_OBJECT

public:
    static constexpr int wallDepth = 55;

    explicit PieChart(QWidget* parent = nullptr);

    const ChartItemList& items() const { return m_items; }
    // Every change shows at once.
    void setItems(const ChartItemList& items);
    void setItemCount(int count);

    // Draws items into canvas (logical pixels) on any painter. With no
    // background the canvas is left unpainted where nothing is drawn.
    static void draw(QPainter& painter, const QRectF& canvas, const ChartItemList& items,
                     const std::optional<QColor>& background);

    // Prints the chart as shown into the page open on painter, inside box given
    // in tenths of a millimetre from the page's top left corner.
    void printInto(QPrinter& printer, QPainter& painter, const QRect& boxTenthsMm) const;

    static QColor colourOf(quint32 bgr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChartItemList m_items = ChartItemList::placeholder();
};
