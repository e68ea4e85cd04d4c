#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

#include "app/AppIcons.h"
#include "app/MainWindow.h"
#include "app/QtPrompts.h"
#include "app/SingleInstance.h"
#include "app/SplashWindow.h"
#include "store/DataLocation.h"
#include "store/SqliteDB.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarsin"));
    QApplication::setWindowIcon(AppIcons::programIcon());
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));

    // Standard buttons and dialogs read 确定/取消 like the rest of the program.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));

    // The folder holding date/ and the backups; every part of the program receives it from here.
    const QString dataFolder = DataLocation::folderFor(QCoreApplication::applicationDirPath());

    // A second start on the same data folder hands over to the running window.
    SingleInstance instance(dataFolder);
    if (instance.handOver())
        return 0;
    // Losing the name to a start of the same moment: that one takes over.
    if (!instance.listen() && instance.handOver())
        return 0;

    SqliteDB db;
    QtPrompts prompts;
    std::unique_ptr<MainWindow> mainWindow;
    QObject::connect(&instance, &SingleInstance::activationRequested, [&] {
        if (!mainWindow)
            return;  // still starting: its window is about to appear anyway
        mainWindow->show();
        mainWindow->setWindowState(mainWindow->windowState() & ~Qt::WindowMinimized);
        mainWindow->raise();
        mainWindow->activateWindow();
    });

    auto* splash = new SplashWindow([&] {
        mainWindow = std::make_unique<MainWindow>(db, prompts, dataFolder);
        if (!mainWindow->initialize()) {
            QCoreApplication::exit(0);
            return;
        }
        mainWindow->show();
    });
    splash->show();

    const int code = app.exec();
    // The main window goes first: it waits for its workers, which still use the database.
    mainWindow.reset();
    db.close();
    return code;
}
