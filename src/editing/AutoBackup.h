#pragma once

#include <QString>

class Prompts;
class QWidget;
class SqliteDB;

// The backup taken by itself before an import or a delete of several records,
// through the same online backup as the backup command.
class AutoBackup {
public:
    enum class Outcome { Taken, NotDue, Failed };

    AutoBackup(SqliteDB& db, Prompts& prompts, const QString& programDir);

    // Takes one now if one is due and trims the folder to the newest ones.
    Outcome take();
    // take(); on a failure asks whether to go on. False: the caller cancels.
    bool beforeChange(QWidget* parent);

    QString folder() const;

private:
    SqliteDB& m_db;
    Prompts& m_prompts;
    QString m_programDir;
};
