#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// Toolbar, window and tray pictures: taken from the desktop's icon theme when it
// has them, otherwise drawn here so the program never shows a blank button.
namespace AppIcons {

QIcon themed(const QString& themeName, const QColor& fallbackColour, const QString& fallbackGlyph);
QIcon programIcon();
// The program's picture at one size; also rendered into the desktop launcher's icons.
QPixmap programPixmap(int size);

}  // namespace AppIcons
