// An import in a process of its own, for the tests that end it abruptly:
// import_child <database file> <csv file> applies the file to the database as
// the program does and writes "counted <added> <add failed> <updated> <update
// failed>" on stdout each time it reports counts, then "done".
#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <cstdio>

#include "exchange/CsvImporter.h"
#include "store/DatabaseTuning.h"
#include "store/RecordStore.h"

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    RecordStore db;
    QFile csv(args[2]);
    if (!db.open(args[1], false) || !DatabaseTuning::apply(db) || !csv.open(QIODevice::ReadOnly))
        return 1;
    // Settled as the program's own file is, its history included.
    db.settleIn();
    while (!db.isSettled())
        QThread::msleep(5);
    CsvImporter importer(db);
    importer.run(csv, [](const CsvImporter::Counts& counts) {
        std::printf("counted %d %d %d %d\n", counts.added, counts.addFailed, counts.updated, counts.updateFailed);
        std::fflush(stdout);
    });
    std::printf("done\n");
    return 0;
}
