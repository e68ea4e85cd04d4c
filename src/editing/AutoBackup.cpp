#include "editing/AutoBackup.h"

#include <QDir>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "common/ProductTexts.h"
#include "common/PrivateFiles.h"
#include "common/Prompts.h"
#include "editing/AutoBackupPolicy.h"
#include "common/Clock.h"
#include "store/RecordStore.h"
#include "store/AccessRecord.h"

AutoBackup::AutoBackup(RecordStore& db, Prompts& prompts, const QString& programDir)
    : m_db(db), m_prompts(prompts), m_programDir(programDir)
{
    // With one thread, queued requests run in turn, so each lists the folder after the previous
    // copy has ended.
    m_pool.setMaxThreadCount(1);
}

AutoBackup::~AutoBackup()
{
    // A running task still uses m_db and m_answers through this.
    m_pool.waitForDone();
}

QString AutoBackup::folder() const
{
    return AutoBackupPolicy::folder(m_programDir);
}

AutoBackup::Outcome AutoBackup::take()
{
    QDir dir(folder());
    if (!PrivateFiles::makeFolder(dir.path()))
        return Outcome::Failed;
    const QDateTime now = Clock::now();
    const QStringList names = dir.entryList(QDir::Files);
    if (!AutoBackupPolicy::isDue(now, names))
        return Outcome::NotDue;
    const QString name = AutoBackupPolicy::fileName(now);
    if (!m_db.backupTo(dir.filePath(name)))
        return Outcome::Failed;
    m_db.access().addWholeStore(QStringLiteral("自动备份"));
    // Old copies go only once the new one is complete.
    for (const QString& old : AutoBackupPolicy::surplus(names + QStringList{name}))
        dir.remove(old);
    return Outcome::Taken;
}

bool AutoBackup::beforeChange(QWidget* parent)
{
    // NotDue passes as well: a recent enough copy exists.
    if (take() != Outcome::Failed)
        return true;
    return m_prompts.yesNo(parent, ProductTexts::noticeTitle(), QStringLiteral("自动备份失败，是否继续？"));
}

void AutoBackup::beforeChangeLater(QObject* context, QWidget* parent, std::function<void(bool)> proceed)
{
    // Both guards are made here and read on this thread only; the worker just
    // hands them on.
    QPointer<QObject> alive(context);
    QPointer<QWidget> window(parent);
    m_pool.start([this, alive = std::move(alive), window = std::move(window), proceed = std::move(proceed)]() mutable {
        const bool failed = take() == Outcome::Failed;
        QMetaObject::invokeMethod(
            &m_answers,
            [this, alive = std::move(alive), window = std::move(window), failed, proceed = std::move(proceed)] {
                if (!alive)
                    return;
                proceed(!failed || m_prompts.yesNo(window, ProductTexts::noticeTitle(),
                                                   QStringLiteral("自动备份失败，是否继续？")));
            },
            Qt::QueuedConnection);
    });
}
