#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QSystemTrayIcon>

#include "app/DaySheetDialog.h"
#include "app/MainWindow.h"
#include "app/TodayNotifier.h"
#include "browser/LiveRefresh.h"
#include "browser/RecordBrowser.h"
#include "editing/AutoBackup.h"
#include "editing/DuplicateWatcher.h"
#include "editing/EditingCommands.h"
#include "editing/RecordEditor.h"
#include "editing/TelephoneIndex.h"
#include "exchange/ExchangeCommands.h"
#include "stats/EffectivenessDialog.h"
#include "store/RecordChanges.h"
#include "store/RecordStore.h"

namespace {

// Lives as long as the main window; made after the commands, so it goes after
// them too, when no import writes any more.
class Features final : public QObject {
public:
    Features(RecordStore& db, Prompts& prompts, const QString& programDir, QObject* parent)
        : QObject(parent), index(db), backup(db, prompts, programDir)
    {
        setObjectName(QStringLiteral("features"));
    }

    TelephoneIndex index;
    AutoBackup backup;
};

}  // namespace

// Duplicates shown while typing, automatic backups before imports and bulk
// deletes, today's interviews in the tray and on a sheet (Ctrl+T), and the
// per-person counts (Ctrl+R).
void MainWindow::connectFeatures()
{
    if (findChild<QObject*>(QStringLiteral("features"), Qt::FindDirectChildrenOnly))
        return;
    auto* features = new Features(m_db, m_prompts, m_programDir, this);
    features->index.start();

    if (auto* editing = findChild<EditingCommands*>()) {
        editing->setBeforeBulkDelete([this, features](std::function<void(bool)> proceed) {
            features->backup.beforeChangeLater(features, this, std::move(proceed));
        });
        editing->setEditorExtension([features](RecordEditor& editor, const EditorInput& input) {
            new DuplicateWatcher(&editor, features->index, input.mode == EditorMode::Change ? input.row.id : 0);
        });
    }
    if (auto* exchange = findChild<ExchangeCommands*>())
        exchange->setBeforeImport([this, features](std::function<void(bool)> proceed) {
            features->backup.beforeChangeLater(features, this, std::move(proceed));
        });

    auto* today = new TodayNotifier(m_db, m_trayAvailable ? m_tray : nullptr, this);
    today->check();

    const auto openDaySheet = [this] {
        if (!isVisible())
            show();
        DaySheetDialog dialog(
            m_db, m_prompts, [this] { m_browser->refreshNow(); }, this);
        dialog.exec();
    };
    // The shortcut lives on the menu's entry; the window takes it as its own.
    addAction(m_daySheetAction);
    connect(m_daySheetAction, &QAction::triggered, this, openDaySheet);
    connect(m_trayDaySheetAction, &QAction::triggered, this, openDaySheet);
    connect(m_tray, &QSystemTrayIcon::messageClicked, this, openDaySheet);

    auto* effectiveness = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    effectiveness->setObjectName(QStringLiteral("effectivenessShortcut"));
    connect(effectiveness, &QShortcut::activated, this, [this] {
        EffectivenessDialog dialog(m_db, m_prompts, this);
        dialog.exec();
    });
}

// Team mode: a colleague's save, delete or import refreshes this list by itself,
// keeping the user's place. (The duplicate hints follow the store's changes
// themselves.)
void MainWindow::connectLiveChanges(bool hearsNotices)
{
    RecordChanges& changes = m_db.changes();
    // Where the user looks: the status bar after the statistics line, and the
    // tray's tooltip, until the notices are heard again.
    // The store outlives the window: what it says after the window goes
    // reaches neither.
    const QString tip = m_tray->toolTip();
    const auto interrupted = [browser = QPointer(m_browser), tray = QPointer(m_tray), tip](bool broken) {
        if (browser)
            browser->setLiveInterrupted(broken);
        if (tray)
            tray->setToolTip(broken ? tip + QLatin1Char('\n') + RecordBrowser::liveInterruptedText() : tip);
    };
    if (hearsNotices)
        connect(&changes, &RecordChanges::listeningChanged, m_browser,
                [interrupted](bool listening) { interrupted(!listening); });
    else
        interrupted(true);
    LiveRefresh::attach(*m_browser, *m_recordList, changes);
}
