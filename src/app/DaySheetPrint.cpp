/*
 * Paints the day's list as a ruled table on a paged device. Lengths are given in millimetres and
 * turned into device pixels by the scale from pageOf(), so the sheet keeps its measures at
 * different resolutions. rowsPerPage() fixes how many interviews a page holds, and paint() splits
 * the list by it, repeating the heading and the column titles on each page.
 */
#include "app/DaySheetPrint.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>

#include "editing/DaySheet.h"
#include "exchange/DaySheetWorkbook.h"

namespace DaySheetPrint {

namespace {

constexpr double rowMillimetres = 9.0;
// The heading's two lines take 12 + 8 mm of this, which leaves 4 mm of space above the table.
constexpr double headingMillimetres = 24.0;
// Shares of the page's width: 签到, then the sheet's seven columns.
constexpr double columnShares[] = {0.06, 0.20, 0.13, 0.15, 0.14, 0.11, 0.11, 0.10};

struct Page {
    QRectF area;       // printable part, in device pixels
    double perMm = 0;  // device pixels per millimetre
};

Page pageOf(QPagedPaintDevice& device)
{
    Page page;
    // At 1200 dpi this is about 47.2 pixels. The vertical resolution also serves horizontal
    // lengths such as the cell margins.
    page.perMm = device.logicalDpiY() / 25.4;
    page.area = QRectF(0, 0, device.width(), device.height());
    return page;
}

// Must keep the order of DaySheetWorkbook::columnTitles(), or values would stand under the wrong
// titles.
QStringList cellsOf(const DayInterview& interview)
{
    return {interview.addtime, interview.yps, interview.tel, interview.zt,
            interview.yys,     interview.msr, interview.yndg};
}

}  // namespace

int rowsPerPage(QPagedPaintDevice& device)
{
    // With 277 mm of printable height, (277 - 24) / 9 gives 28 whole rows, so 27 interviews. The
    // minimum of 1 keeps paint() from dividing by zero on a very low page.
    const Page page = pageOf(device);
    // The column titles take one row of their own.
    return qMax(1, int((page.area.height() - headingMillimetres * page.perMm) / (rowMillimetres * page.perMm)) - 1);
}

bool paint(QPagedPaintDevice& device, const QDate& day, const QList<DayInterview>& interviews)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const Page page = pageOf(device);
    const int perPage = rowsPerPage(device);
    // Rounded up: with 27 rows a page, 54 interviews take 2 pages and 55 take 3. An empty day
    // still gets one page with heading and titles.
    const int pages = qMax(1, int((interviews.size() + perPage - 1) / perPage));
    const double rowHeight = rowMillimetres * page.perMm;
    const double width = page.area.width();

    // Lines of a width on paper, not of one device pixel (a hairline at 1200 dpi).
    painter.setPen(QPen(Qt::black, 0.25 * page.perMm));
    QFont headingFont = painter.font();
    headingFont.setPointSizeF(16);
    headingFont.setBold(true);
    QFont bodyFont = painter.font();
    bodyFont.setPointSizeF(10);
    QFont titleFont = bodyFont;
    titleFont.setBold(true);

    QStringList titles = DaySheetWorkbook::columnTitles();
    titles.prepend(QStringLiteral("签到"));
    // Nine edges for eight columns. The shares add up to 1, so on a width of 1000 the edges are 0,
    // 60, 260, 390, 540, 680, 790, 900 and 1000.
    QList<double> lefts{0};
    for (const double share : columnShares)
        lefts.append(lefts.constLast() + share * width);

    const auto cellRect = [&](int column, double top) {
        return QRectF(lefts[column], top, lefts[column + 1] - lefts[column], rowHeight);
    };
    // The text is shortened by the metrics of the font set at that moment, so setFont() must come
    // before the cells.
    const auto drawCell = [&](int column, double top, const QString& text) {
        const QRectF cell = cellRect(column, top);
        painter.drawRect(cell);
        const QRectF inner = cell.adjusted(1.5 * page.perMm, 0, -1.5 * page.perMm, 0);
        painter.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(text, Qt::ElideRight, int(inner.width())));
    };

    for (int pageIndex = 0; pageIndex < pages; ++pageIndex) {
        if (pageIndex > 0 && !device.newPage())
            break;
        painter.setFont(headingFont);
        const QRectF headingBox(0, 0, width, 12 * page.perMm);
        painter.drawText(headingBox, Qt::AlignLeft | Qt::AlignVCenter, DaySheet::title(day));
        painter.setFont(bodyFont);
        painter.drawText(QRectF(0, 12 * page.perMm, width, 8 * page.perMm), Qt::AlignLeft | Qt::AlignVCenter,
                         DaySheet::countText(int(interviews.size())));
        if (pages > 1)
            painter.drawText(headingBox, Qt::AlignRight | Qt::AlignVCenter,
                             QStringLiteral("第%1页/共%2页").arg(pageIndex + 1).arg(pages));

        double top = headingMillimetres * page.perMm;
        painter.setFont(titleFont);
        for (int column = 0; column < titles.size(); ++column)
            drawCell(column, top, titles[column]);
        painter.setFont(bodyFont);
        // With 27 rows a page, the second page starts at index 27 and ends after index 53.
        const qsizetype first = qsizetype(pageIndex) * perPage;
        for (qsizetype i = first; i < interviews.size() && i < first + perPage; ++i) {
            top += rowHeight;
            const DayInterview& interview = interviews[i];
            // The box to tick by hand; an arrival marked already is ticked.
            drawCell(0, top, QString());
            const double side = 4.5 * page.perMm;
            const QRectF box(cellRect(0, top).center() - QPointF(side / 2, side / 2), QSizeF(side, side));
            painter.drawRect(box);
            if (interview.arrived()) {
                // Kept and put back, or the borders of later cells would be drawn as thick as the
                // tick.
                QPen pen = painter.pen();
                QPen thick = pen;
                thick.setWidthF(0.5 * page.perMm);
                painter.setPen(thick);
                painter.drawPolyline(QPolygonF({box.topLeft() + QPointF(side * 0.2, side * 0.55),
                                                box.topLeft() + QPointF(side * 0.45, side * 0.8),
                                                box.topLeft() + QPointF(side * 0.85, side * 0.2)}));
                painter.setPen(pen);
            }
            // Column 0 holds the tick box, so the values start one column further right.
            const QStringList cells = cellsOf(interview);
            for (qsizetype column = 0; column < cells.size(); ++column)
                drawCell(int(column + 1), top, cells[column]);
        }
    }
    return painter.end();
}

}  // namespace DaySheetPrint
