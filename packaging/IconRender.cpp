// Build helper: writes the program's own picture as the launcher icons
// <out>/<size>x<size>/apps/<name>.png, so the menu shows what the window shows.
#include <QDir>
#include <QGuiApplication>

#include "app/AppIcons.h"

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        if (!QDir().mkpath(folder) ||
            !AppIcons::programPixmap(size).save(QStringLiteral("%1/%2.png").arg(folder, name), "PNG"))
            return 1;
    }
    return 0;
}
