#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include "outreach/CalendarExport.h"

class Prompts;
class RecordStore;
class EditingCommands;
class QWidget;

// "导出日历…": asks which interviews, then where, and writes an iCalendar file
// of them on a worker; the interviewers offered are the 面试人 value list's.
class CalendarCommand final : public QObject
{
    Q_OBJECT
public:
    CalendarCommand(RecordStore& store, Prompts& prompts, EditingCommands& editing, const QString& dataFolder,
                    QWidget* window);
    ~CalendarCommand() override;

    void exportCalendar();
    // A calendar is an export: its telephone numbers follow the exports' masking.
    void setMaskedNumbers(bool masked) { m_masked = masked; }
    bool isBusy() const { return m_busy; }
    // Where this desk remembers what its exports told each record's entry.
    static QString sequencesPath(const QString& dataFolder);

Q_SIGNALS:
    // After the message that ends an export, or a cancel.
    void finished();

private:
    void chooseAndWrite(const QStringList& interviewers);
    void written(int interviews, bool ok);

    RecordStore& m_store;
    Prompts& m_prompts;
    EditingCommands& m_editing;  // its value lists, the team's or the files
    const QString m_dataFolder;
    QWidget* m_window;
    QThreadPool m_worker;
    bool m_busy = false;
    bool m_masked = false;
};
