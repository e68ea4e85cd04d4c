// The delete command's rows in a process of its own, for the test that ends it
// with kill -9: delete_child <file|server> <database file or connection string>
// deletes every record one row at a time, as the command does, and writes
// "halfway" once half of them are gone; it goes on deleting without waiting,
// then writes "done" and waits for a line on stdin before it exits.
#include <QCoreApplication>
#include <QThread>
#include <cstdio>

#include "store/ChangeCommand.h"
#include "store/RecordStore.h"

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    RecordStore db;
    const bool opened = args[1] == QLatin1String("server") ? db.openServer(args[2]) : db.open(args[2], false);
    if (!opened)
        return 1;
    // As the program settles its own file in: from then on its changes are recorded.
    db.settleIn();
    while (!db.isSettled())
        QThread::msleep(1);
    QList<qint64> ids;
    StoreRows rows = db.query(QStringLiteral("select id from main_qvzt_com order by id"));
    while (rows.moveNext())
        ids << rows.integerAt(0);
    rows.close();
    const ChangeCommand::Scope named(ChangeCommand::remove);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (!db.execute(QStringLiteral("delete from main_qvzt_com where id = ?"), {ids.at(i)}))
            return 1;
        if (i + 1 == ids.size() / 2) {
            std::printf("halfway\n");
            std::fflush(stdout);
        }
    }
    std::printf("done\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 3;
    return 0;
}
