#include "app/AppIcons.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace {

QPixmap drawnPixmap(const QColor& colour, const QString& glyph, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 6.0, size / 6.0);
    QFont font;
    font.setPixelSize(size * 5 / 8);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    painter.end();
    return pixmap;
}

QIcon drawn(const QColor& colour, const QString& glyph)
{
    QIcon icon;
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(drawnPixmap(colour, glyph, size));
    return icon;
}

const QColor programColour(30, 110, 190);
const QString programGlyph = QStringLiteral("聘");

}  // namespace

QIcon AppIcons::themed(const QString& themeName, const QColor& fallbackColour, const QString& fallbackGlyph)
{
    const QIcon fromTheme = QIcon::fromTheme(themeName);
    QList<QSize> sizes = fromTheme.isNull() ? QList<QSize>() : fromTheme.availableSizes();
    if (sizes.isEmpty())
        return drawn(fallbackColour, fallbackGlyph);
    // Themes often lack 32 x 32 for an action icon and hand out their 24 x 24
    // one unscaled, smaller than its toolbar neighbours: every size a window asks
    // for is made from the theme's nearest larger picture.
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QSize source = sizes.last();
        for (QSize candidate : sizes) {
            if (candidate.width() >= size) {
                source = candidate;
                break;
            }
        }
        // In device pixels: on a scaled screen the icon itself picks the larger one.
        QPixmap pixmap = fromTheme.pixmap(source, 1.0).scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(1.0);
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon AppIcons::programIcon()
{
    return drawn(programColour, programGlyph);
}

QPixmap AppIcons::programPixmap(int size)
{
    return drawnPixmap(programColour, programGlyph, size);
}
