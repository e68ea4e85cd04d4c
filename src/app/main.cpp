#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTextStream>
#include <QTranslator>
#include <memory>

#include <sys/stat.h>

#include "app/AppIcons.h"
#include "app/MainWindow.h"
#include "app/MoveInCommand.h"
#include "app/QtPrompts.h"
#include "app/SingleInstance.h"
#include "app/SplashWindow.h"
#include "app/Workbench.h"
#include "common/DataLocation.h"
#include "common/ProcessHeap.h"
#include "store/RecordStore.h"

namespace {

// The move-in runs without a window: one text on the console, the exit code.
int moveIn(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarsin"));
    const QString dataFolder = DataLocation::folderFor(QCoreApplication::applicationDirPath());
    const MoveInCommand::Result result = MoveInCommand::run(QCoreApplication::arguments(), dataFolder);
    QTextStream(result.exitCode == 0 ? stdout : stderr) << result.text << Qt::endl;
    return result.exitCode;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Applicants' data is personal: whatever the program or a library writes
    // (the database's side files, printouts, exports) is its user's alone.
    ::umask(077);
    // A million records listed leave megabytes in the allocator's arenas otherwise.
    ProcessHeap::giveLargeBlocksBack();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (MoveInCommand::requested(arguments))
        return moveIn(argc, argv);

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

    RecordStore db;
    QtPrompts prompts;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<Workbench> workbench;
    QObject::connect(&instance, &SingleInstance::activationRequested, [&] {
        if (!workbench)
            return;  // still starting: its window is about to appear anyway
        mainWindow->show();
        mainWindow->setWindowState(mainWindow->windowState() & ~Qt::WindowMinimized);
        mainWindow->raise();
        mainWindow->activateWindow();
    });

    auto* splash = new SplashWindow([&] {
        const StoreOpening::Opened opened = Workbench::openStore(db, prompts, dataFolder);
        if (!opened.ok) {
            QCoreApplication::exit(0);
            return;
        }
        mainWindow = std::make_unique<MainWindow>();
        workbench = std::make_unique<Workbench>(db, opened, *mainWindow, prompts, dataFolder);
        workbench->start();
        mainWindow->show();
    });
    splash->show();

    const int code = app.exec();
    // The workbench goes first: it waits for its workers, which still use the
    // database, and for an import under way; then the window it worked in.
    workbench.reset();
    mainWindow.reset();
    db.close();
    return code;
}
