#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <functional>

class Prompts;
class QWidget;
class RecordStore;

// The backup taken by itself before an import or a delete of several records,
// through the same online backup as the backup command.
class AutoBackup {
public:
    enum class Outcome { Taken, NotDue, Failed };

    AutoBackup(RecordStore& db, Prompts& prompts, const QString& programDir);

    // Takes one now if one is due and trims the folder to the newest ones.
    Outcome take();
    ~AutoBackup();
    AutoBackup(const AutoBackup&) = delete;
    AutoBackup& operator=(const AutoBackup&) = delete;

    // take(); on a failure asks whether to go on. False: the caller cancels.
    bool beforeChange(QWidget* parent);
    // The same with the copy made on a worker, so a large database never stops
    // the window: proceed gets the answer later, on context's thread, and not at
    // all once context is gone.
    void beforeChangeLater(QObject* context, QWidget* parent, std::function<void(bool)> proceed);

    QString folder() const;

private:
    RecordStore& m_db;
    Prompts& m_prompts;
    QString m_programDir;
    // Where the worker's answers are posted: it lives on the UI thread as long as
    // this object, so no answer reaches a context that went while the copy ran.
    QObject m_answers;
    QThreadPool m_pool;  // one thread; waited for before the database object goes
};
