#pragma once

#include <QString>
#include <functional>

// Decides the one folder that holds date/ (database and value lists) and the backup
// folder. Beside the program while its folder can be written (a source build, a copy
// in the user's folder); in the user's own data folder when it cannot (an installed
// program), so an installed copy never needs write access to the system's folders.
class DataLocation {
public:
    using WritableCheck = std::function<bool(const QString& folder)>;

    // The folder to use for a program living in programDir; isWritable decides
    // whether programDir can take the data (tests pass their own).
    static QString folderFor(const QString& programDir, const WritableCheck& isWritable = &canHoldData);

    // The user's own data folder (QStandardPaths::AppDataLocation).
    static QString userFolder();

    // True when a file can really be created in folder and the folder is not part of
    // the installed system under /usr; the permission bits alone say yes to root.
    static bool canHoldData(const QString& folder);
};
