#include "app/CleanExpiredCommand.h"

#include <QAction>
#include <QPointer>
#include <QStringList>
#include <utility>

#include "app/MainWindow.h"
#include "app/StatusProgress.h"
#include "common/Clock.h"
#include "common/ProductTexts.h"
#include "common/Prompts.h"

namespace {

// The groups the question lists by name; the rest are summed up.
constexpr int listedGroups = 12;

QString question(const ExpiredRecords::Survey& survey, const QDate& cutoff, int months)
{
    QStringList lines;
    lines << QStringLiteral("保留期限为面试日期之后 %1 个月，日期早于 %2 的记录共 %3 条：")
                 .arg(months)
                 .arg(cutoff.toString(QStringLiteral("yyyy-MM-dd")))
                 .arg(survey.records);
    qint64 others = 0;
    for (qsizetype i = 0; i < survey.groups.size(); ++i) {
        const ExpiredRecords::Group& group = survey.groups.at(i);
        if (i >= listedGroups) {
            others += group.records;
            continue;
        }
        const QString subject = group.subject.isEmpty() ? QStringLiteral("（无主体）") : group.subject;
        lines << QStringLiteral("%1：%2 条，最早 %3").arg(subject).arg(group.records).arg(group.oldest);
    }
    if (others > 0)
        lines << QStringLiteral("其他主体：%1 条").arg(others);
    lines << QString()
          << QStringLiteral("清理后应聘者改为“%1”，电话号码和备注清空；日期、主体、邀约者、面试人、是否到岗和录用跟踪保留，"
                            "统计数字不变。修改历史和回收站中的这些信息一并清理，自动备份同样清理，手动备份不会改动。")
                 .arg(QString::fromUtf8(ExpiredRecords::cleanedApplicant))
          << QStringLiteral("清理后无法恢复。是否清理？");
    return lines.join(QLatin1Char('\n'));
}

QString summary(const RetentionCleaning::Outcome& outcome)
{
    QStringList lines;
    if (outcome.cancelled)
        lines << QStringLiteral("清理已取消，已清理 %1 条记录，其余记录未改动。").arg(outcome.cleaned);
    else if (outcome.failed)
        lines << QStringLiteral("清理未能完成，已清理 %1 条记录，其余记录未改动。").arg(outcome.cleaned);
    else
        lines << QStringLiteral("已清理 %1 条过期记录。").arg(outcome.cleaned);
    if (!outcome.erased)
        lines << QStringLiteral("数据库文件中的旧内容尚未能彻底抹去（其他程序正在读取），请关闭其他程序后再次清理。");
    lines << outcome.backups.lines(QStringLiteral("以下手动备份仍含有过期信息，未作改动，如不再需要请自行删除："));
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

CleanExpiredCommand::CleanExpiredCommand(RecordStore& store, MainWindow& window, Prompts& prompts,
                                         QString programDir, std::function<int()> months,
                                         std::function<bool()> mayClean, std::function<void()> refresh)
    : m_store(store), m_window(window), m_prompts(prompts), m_programDir(std::move(programDir)),
      m_months(std::move(months)), m_mayClean(std::move(mayClean)), m_refresh(std::move(refresh))
{
    m_worker.setMaxThreadCount(1);
    connect(window.cleanExpiredAction(), &QAction::triggered, this, &CleanExpiredCommand::run);
    connect(window.statusProgress(), &StatusProgress::cancelRequested, this, &CleanExpiredCommand::cancel);
}

CleanExpiredCommand::~CleanExpiredCommand()
{
    m_cancel.store(true);
    m_worker.waitForDone();
}

void CleanExpiredCommand::setMayClean(bool mayClean)
{
    m_window.cleanExpiredAction()->setEnabled(mayClean);
}

void CleanExpiredCommand::cancel()
{
    if (m_running)
        m_cancel.store(true);
}

void CleanExpiredCommand::run()
{
    if (m_running)
        return;
    if (!m_mayClean()) {
        m_prompts.notice(&m_window, ProductTexts::noticeTitle(),
                         QStringLiteral("只有管理员（tarsin_admin）可以清理过期信息。"));
        return;
    }
    const int months = m_months();
    if (months <= 0) {
        m_prompts.notice(&m_window, ProductTexts::noticeTitle(),
                         QStringLiteral("尚未设置保留期限，没有需要清理的信息。保留期限可在“个人信息保护”中设置。"));
        Q_EMIT finished({});
        return;
    }
    m_running = true;
    m_cancel.store(false);
    m_window.cleanExpiredAction()->setEnabled(false);
    const QDate cutoff = ExpiredRecords::cutoff(Clock::today(), months);
    QPointer<CleanExpiredCommand> self(this);
    RecordStore* store = &m_store;
    m_worker.start([self, store, cutoff, months] {
        const ExpiredRecords::Survey survey = ExpiredRecords::survey(*store, cutoff);
        QMetaObject::invokeMethod(
            self,
            [self, survey, cutoff, months] {
                if (self)
                    self->surveyed(survey, cutoff, months);
            },
            Qt::QueuedConnection);
    });
}

void CleanExpiredCommand::surveyed(const ExpiredRecords::Survey& survey, const QDate& cutoff, int months)
{
    if (!survey.ok) {
        m_prompts.error(&m_window, ProductTexts::noticeTitle(), ProductTexts::operationFailed());
        end();
        Q_EMIT finished({.failed = true});
        return;
    }
    if (survey.records == 0) {
        m_prompts.notice(&m_window, ProductTexts::noticeTitle(), QStringLiteral("没有超过保留期限的记录。"));
        end();
        Q_EMIT finished({});
        return;
    }
    if (!m_prompts.question(&m_window, ProductTexts::noticeTitle(), question(survey, cutoff, months))) {
        end();
        Q_EMIT finished({.cancelled = true});
        return;
    }
    StatusProgress* progress = m_window.statusProgress();
    progress->showImport(0, qMax<qint64>(1, survey.lastId - survey.firstId + 1));
    QPointer<CleanExpiredCommand> self(this);
    QPointer<StatusProgress> bar(progress);
    RecordStore* store = &m_store;
    const QString programDir = m_programDir;
    std::atomic_bool* stop = &m_cancel;
    m_worker.start([self, bar, store, programDir, cutoff, survey, stop] {
        // Progress goes to the window at most every run of ids, queued.
        const auto tell = [bar](qint64 done, qint64 total) {
            QMetaObject::invokeMethod(
                bar,
                [bar, done, total] {
                    if (bar)
                        bar->showImport(done, total);
                },
                Qt::QueuedConnection);
        };
        const RetentionCleaning::Outcome outcome =
            RetentionCleaning::run(*store, programDir, cutoff, survey, *stop, tell);
        QMetaObject::invokeMethod(
            self,
            [self, outcome] {
                if (self)
                    self->cleaned(outcome);
            },
            Qt::QueuedConnection);
    });
}

void CleanExpiredCommand::cleaned(const RetentionCleaning::Outcome& outcome)
{
    m_window.statusProgress()->endImport();
    end();
    m_refresh();
    if (outcome.failed && outcome.cleaned == 0 && !outcome.cancelled)
        m_prompts.error(&m_window, ProductTexts::noticeTitle(), summary(outcome));
    else
        m_prompts.notice(&m_window, ProductTexts::noticeTitle(), summary(outcome));
    Q_EMIT finished(outcome);
}

void CleanExpiredCommand::end()
{
    m_running = false;
    m_window.cleanExpiredAction()->setEnabled(m_mayClean());
}
