#include "app/CalendarCommand.h"

#include <QDir>
#include <QSaveFile>

#include "common/Clock.h"
#include "common/MaskedNumber.h"
#include "common/PrivateFiles.h"
#include "common/Prompts.h"
#include "common/ProductTexts.h"
#include "editing/EditingCommands.h"
#include "editing/ValueListSource.h"
#include "outreach/CalendarExportDialog.h"
#include "outreach/CalendarFile.h"
#include "outreach/CalendarSequences.h"
#include "store/AccessRecord.h"
#include "store/RecordStore.h"

CalendarCommand::CalendarCommand(RecordStore& store, Prompts& prompts, EditingCommands& editing,
                                 const QString& dataFolder, QWidget* window)
    : m_store(store), m_prompts(prompts), m_editing(editing), m_dataFolder(dataFolder), m_window(window)
{
    m_worker.setMaxThreadCount(1);
}

CalendarCommand::~CalendarCommand()
{
    m_worker.waitForDone();
}

QString CalendarCommand::sequencesPath(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("date/calendar-sequences"));
}

void CalendarCommand::exportCalendar()
{
    if (m_busy)
        return;
    m_busy = true;
    // The list may live on the team's server: read beside the window.
    ValueListSource* lists = &m_editing.valueLists();
    m_worker.start([this, lists] {
        const QStringList interviewers =
            lists->read(QStringLiteral("面试人")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QMetaObject::invokeMethod(
            this, [this, interviewers] { chooseAndWrite(interviewers); }, Qt::QueuedConnection);
    });
}

void CalendarCommand::chooseAndWrite(const QStringList& interviewers)
{
    CalendarExportDialog dialog(Clock::today(), interviewers, m_window);
    if (dialog.exec() != QDialog::Accepted) {
        m_busy = false;
        Q_EMIT finished();
        return;
    }
    const CalendarExport::Choice choice = dialog.choice();
    Prompts::FileRequest request;
    request.title = QStringLiteral("导出日历");
    request.directory = QDir::homePath();
    request.fileName = QStringLiteral("面试日历%1.ics").arg(choice.from.toString(QStringLiteral("yyyyMMdd")));
    request.filter = QStringLiteral("*.ics");
    request.defaultSuffix = QStringLiteral("ics");
    request.confirmOverwrite = true;
    const QString path = m_prompts.chooseFile(m_window, request);
    if (path.isEmpty()) {
        m_busy = false;
        Q_EMIT finished();
        return;
    }
    const QString sequencesFile = sequencesPath(m_dataFolder);
    const bool masked = m_masked;
    m_worker.start([this, choice, path, sequencesFile, masked] {
        CalendarExport::Read read = CalendarExport::read(m_store, choice);
        bool ok = read.ok;
        if (ok) {
            CalendarSequences sequences(sequencesFile);
            ok = sequences.load();
            for (CalendarInterview& interview : read.interviews) {
                interview.sequence = sequences.sequenceFor(interview.id, interview.addtime);
                if (masked)
                    interview.telephone = MaskedNumber::shown(interview.telephone);
            }
            QSaveFile file(path);
            ok = ok && PrivateFiles::openForWriting(file);
            const QByteArray text = CalendarFile::write(read.interviews, Clock::now());
            ok = ok && file.write(text) == text.size() && file.commit();
            // Remembered only once the file that carries the new versions exists.
            ok = ok && sequences.save();
        }
        const int count = int(read.interviews.size());
        QMetaObject::invokeMethod(this, [this, count, ok] { written(count, ok); }, Qt::QueuedConnection);
    });
}

void CalendarCommand::written(int interviews, bool ok)
{
    if (ok) {
        m_store.access().add(QStringLiteral("导出日历…"), interviews);
        m_prompts.notice(m_window, QStringLiteral("恭喜："),
                         QStringLiteral("导出日历成功！共%1个面试。").arg(interviews));
    } else
        m_prompts.error(m_window, ProductTexts::noticeTitle(), ProductTexts::operationFailed());
    m_busy = false;
    Q_EMIT finished();
}
