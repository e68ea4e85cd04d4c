#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QSystemTrayIcon>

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
#include "store/PgChangeListener.h"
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
// deletes, today's interviews in the tray, and the per-person counts (Ctrl+R).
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

    auto* effectiveness = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    effectiveness->setObjectName(QStringLiteral("effectivenessShortcut"));
    connect(effectiveness, &QShortcut::activated, this, [this] {
        EffectivenessDialog dialog(m_db, m_prompts, this);
        dialog.exec();
    });
}

// Team mode: a colleague's save, delete or import refreshes this list by itself,
// keeping the user's place, and reaches the duplicate hints, which see no write
// on the server as they do on the file.
void MainWindow::connectLiveChanges(const QString& connection, bool hearsNotices)
{
    auto* listener = new PgChangeListener(connection, this);
    // An import writes over a connection of its own and refreshes the list when
    // it ends, as on the embedded file: its notices are ours too.
    const ExchangeCommands* exchange = findChild<ExchangeCommands*>();
    // Where the user looks: the status bar after the statistics line, and the
    // tray's tooltip, until the notices are heard again.
    // The listener stops as the window goes: what it says then reaches neither.
    const QString tip = m_tray->toolTip();
    const auto interrupted = [browser = QPointer(m_browser), tray = QPointer(m_tray), tip](bool broken) {
        if (browser)
            browser->setLiveInterrupted(broken);
        if (tray)
            tray->setToolTip(broken ? tip + QLatin1Char('\n') + RecordBrowser::liveInterruptedText() : tip);
    };
    if (hearsNotices) {
        connect(listener, &PgChangeListener::attemptFailed, m_browser, [interrupted] { interrupted(true); });
        connect(listener, &PgChangeListener::listeningChanged, m_browser,
                [interrupted](bool listening) { interrupted(!listening); });
    } else {
        interrupted(true);
    }
    LiveRefresh::attach(*m_browser, *m_recordList, *listener, [this, exchange](int pid) {
        return pid == m_db.backendPid() || (exchange && pid == exchange->importBackendPid());
    });
    if (QObject* made = findChild<QObject*>(QStringLiteral("features"), Qt::FindDirectChildrenOnly)) {
        auto* features = static_cast<Features*>(made);
        // Every writer's notices, ours included: the index sees no write on the
        // server otherwise. Only what a notice names is read again.
        connect(listener, &PgChangeListener::touched, features, [features](int, const ChangedRecords& records) {
            if (records.everything)
                features->index.rescan();
            else
                features->index.noteChanged(records.ids);
        });
    }
}
