#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class RecordStore;

// What a cleaning of personal values does to the program's backups: every
// automatic backup gets the same cleaning as the records, erased for good (the
// store's secure erase), or is deleted when it cannot be; the manual ones are
// the user's and only named. Runs on the calling thread; shows nothing.
namespace BackupCleaning {

struct Outcome {
    int cleaned = 0;
    int deleted = 0;
    int left = 0;               // could be neither cleaned nor deleted
    QStringList manualBackups;  // file names in the backup folder, not touched

    // The lines a closing message gives of it; manualLead introduces the list
    // of manual backups.
    QStringList lines(const QString& manualLead) const;
};

// clean works on one opened automatic backup; false when it could not.
using Clean = std::function<bool(RecordStore& backup)>;

Outcome cleanAutomatic(const QString& programDir, const Clean& clean);

// The manual backups in the program's backup folder, by file name.
QStringList manualBackups(const QString& programDir);

}  // namespace BackupCleaning
