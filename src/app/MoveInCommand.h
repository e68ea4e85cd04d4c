#pragma once

#include <QString>
#include <QStringList>

// The command line that moves an embedded database into the team's:
//   tarsin --move-in <path of hrdate.qvzt> [--server <libpq connection string>]
// Without --server the connection string of date/server.conf applies. It opens
// no window; the outcome is one Chinese text and the exit code.
namespace MoveInCommand {

// True when the arguments (the program's name first) ask for a move-in.
bool requested(const QStringList& arguments);

struct Result {
    int exitCode = 1;  // 0 only when everything was moved
    QString text;
};

// dataFolder: the folder that holds date/ (for date/server.conf).
Result run(const QStringList& arguments, const QString& dataFolder);

}  // namespace MoveInCommand
