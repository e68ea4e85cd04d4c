#pragma once

#include <QIcon>
#include <QString>

// Toolbar, window and tray pictures: taken from the desktop's icon theme when it
// has them, otherwise drawn here so the program never shows a blank button.
namespace AppIcons {

QIcon themed(const QString& themeName, const QColor& fallbackColour, const QString& fallbackGlyph);
QIcon programIcon();

}  // namespace AppIcons
