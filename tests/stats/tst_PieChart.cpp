#include <QImage>
#include <QPainter>
#include <QTest>

#include "stats/PieChart.h"

namespace {

const QSize canvasSize(616, 529);

QImage render(const ChartItemList& items, const std::optional<QColor>& background) {
    QImage image(canvasSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PieChart::draw(painter, QRectF(QPointF(0, 0), canvasSize), items, background);
    painter.end();
    return image;
}

struct Spread {
    int pixels = 0;
    QPointF centroid;
    QRect bounds;
};

// Where a colour lies in the image, left of rightEnd.
Spread spreadOf(const QImage& image, const QColor& colour, int rightEnd = -1) {
    Spread spread;
    double sx = 0, sy = 0;
    const int width = rightEnd < 0 ? image.width() : rightEnd;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < width; ++x) {
            if (image.pixelColor(x, y) != colour) continue;
            ++spread.pixels;
            sx += x;
            sy += y;
            spread.bounds |= QRect(x, y, 1, 1);
        }
    }
    if (spread.pixels) spread.centroid = QPointF(sx / spread.pixels, sy / spread.pixels);
    return spread;
}

}  // namespace

class TestPieChart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void holdsPlaceholderItemsFirst();
    void nothingButBackgroundWhenAllZero();
    void slicesRunClockwiseFromNine();
    void zeroItemHasOnlyItsLegendSquare();
};

void TestPieChart::holdsPlaceholderItemsFirst() {
    PieChart chart;
    QCOMPARE(chart.items(), ChartItemList::placeholder());
    chart.setItemCount(2);
    QCOMPARE(chart.items().count(), 2);
    QCOMPARE(chart.items().at(0).name, QStringLiteral("数据项1"));
}

void TestPieChart::nothingButBackgroundWhenAllZero() {
    ChartItemList items;
    items.setCount(12);

    const QImage paper = render(items, std::nullopt);
    QCOMPARE(spreadOf(paper, Qt::transparent).pixels, canvasSize.width() * canvasSize.height());

    const QColor face(236, 233, 216);
    const QImage screen = render(items, face);
    QCOMPARE(spreadOf(screen, face).pixels, canvasSize.width() * canvasSize.height());
}

void TestPieChart::slicesRunClockwiseFromNine() {
    // 0x00BBGGRR: red in the lowest byte. D has no slice; its legend square marks the legend column.
    const ChartItemList items({{QStringLiteral("A"), 0x0000C0, 1},
                               {QStringLiteral("B"), 0x00C000, 1},
                               {QStringLiteral("C"), 0xC00000, 2},
                               {QStringLiteral("D"), 0x563412, 0}});
    const QImage image = render(items, std::nullopt);
    const QColor a(0xC0, 0, 0), b(0, 0xC0, 0), c(0, 0, 0xC0);
    const int legendLeft = spreadOf(image, QColor(0x12, 0x34, 0x56)).bounds.left();
    QVERIFY(legendLeft > canvasSize.width() / 2);

    const Spread sa = spreadOf(image, a, legendLeft), sb = spreadOf(image, b, legendLeft),
                 sc = spreadOf(image, c, legendLeft);
    QVERIFY(sa.pixels > 1000 && sb.pixels > 1000 && sc.pixels > 1000);
    // A from nine to twelve o'clock (upper left), B twelve to three (upper right), C the lower half.
    QVERIFY(sa.centroid.x() < sb.centroid.x());
    QVERIFY(qAbs(sa.centroid.y() - sb.centroid.y()) < 2);
    QVERIFY(sc.centroid.y() > sa.centroid.y());
    QVERIFY(sc.centroid.x() > sa.centroid.x() && sc.centroid.x() < sb.centroid.x());

    // Only the front of the wall shows: C's darker shade below its slice, none for A and B.
    const Spread wall = spreadOf(image, c.darker(150), legendLeft);
    QVERIFY(wall.pixels > 1000);
    QVERIFY(wall.bounds.bottom() > sc.bounds.bottom() + PieChart::wallDepth / 2);
    QCOMPARE(spreadOf(image, a.darker(150)).pixels, 0);
    QCOMPARE(spreadOf(image, b.darker(150)).pixels, 0);

    // Outlines: grey RGB(80, 80, 80), partly covered at the edges of the antialiased lines.
    int outline = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < legendLeft; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 0 && qAbs(pixel.red() - 80) <= 2 && qAbs(pixel.green() - 80) <= 2 &&
                qAbs(pixel.blue() - 80) <= 2)
                ++outline;
        }
    }
    QVERIFY(outline > 500);
}

void TestPieChart::zeroItemHasOnlyItsLegendSquare() {
    const ChartItemList items({{QStringLiteral("A"), 0x0000C0, 3}, {QStringLiteral("Z"), 0xC0C000, 0}});
    const QImage image = render(items, std::nullopt);
    const Spread slice = spreadOf(image, QColor(0xC0, 0, 0));
    const Spread zero = spreadOf(image, QColor(0, 0xC0, 0xC0));
    // The legend square of the zero item, at the right of the pie, and nothing else.
    QVERIFY(zero.pixels > 0);
    QVERIFY(zero.bounds.width() <= 10 && zero.bounds.height() <= 10);
    QVERIFY(slice.pixels > 1000);
    QVERIFY(zero.bounds.left() > slice.centroid.x());
}

QTEST_MAIN(TestPieChart)
#include "tst_PieChart.moc"
