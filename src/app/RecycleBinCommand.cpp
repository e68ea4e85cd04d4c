#include "app/RecycleBinCommand.h"

#include <QAction>
#include <QPointer>
#include <utility>

#include "app/MainWindow.h"
#include "app/RecycleBinWindow.h"
#include "records/RecycleBin.h"

RecycleBinCommand::RecycleBinCommand(RecordStore& store, MainWindow& window, Prompts& prompts,
                                     std::function<AccountRights()> rights, std::function<bool()> masked,
                                     std::function<void()> refresh)
    : m_store(store), m_window(window), m_prompts(prompts), m_rights(std::move(rights)),
      m_masked(std::move(masked)), m_refresh(std::move(refresh))
{
    m_purge.setMaxThreadCount(1);
    connect(window.recycleBinAction(), &QAction::triggered, this, &RecycleBinCommand::show);
    connect(window.trayRecycleBinAction(), &QAction::triggered, this, &RecycleBinCommand::show);
}

RecycleBinCommand::~RecycleBinCommand()
{
    m_purge.waitForDone();
}

void RecycleBinCommand::start()
{
    QPointer<RecycleBinCommand> self(this);
    RecordStore* store = &m_store;
    m_purge.start([self, store] {
        const qint64 count = RecycleBin::purgeExpired(*store);
        QMetaObject::invokeMethod(
            self, [self, count] { Q_EMIT self->purged(count); }, Qt::QueuedConnection);
    });
}

void RecycleBinCommand::show()
{
    RecycleBinWindow window(m_store, m_prompts, m_rights(), m_masked(), &m_window);
    connect(&window, &RecycleBinWindow::restored, this, [this] { m_refresh(); });
    window.exec();
}
