// An import and its undo in a process of its own, for the tests that end the
// undo abruptly: undo_child <file|server> <database file or connection string>
// <csv file> applies the file with its journal as the program does and writes
// "imported", then waits for a line on stdin; it takes the import back, writing
// "halfway" once half of the records are back and waiting for a line again
// inside the undo; at the end it writes "undone <deleted> <restored>" (or
// "undo failed") and waits for a last line before it exits.
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "exchange/CsvImporter.h"
#include "exchange/ImportJournal.h"
#include "store/DatabaseTuning.h"
#include "store/RecordStore.h"

namespace {

void tell(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// The test's answer: a line on stdin.
void waitForParent()
{
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        std::exit(3);
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    RecordStore db;
    const bool opened = args[1] == QLatin1String("server")
                            ? db.openServer(args[2])
                            : db.open(args[2], false) && DatabaseTuning::apply(db);
    QFile csv(args[3]);
    if (!opened || !csv.open(QIODevice::ReadOnly))
        return 1;
    ImportJournal journal;
    CsvImporter importer(db);
    importer.setJournal(&journal);
    if (importer.run(csv) != CsvImporter::Result::Applied)
        return 1;
    tell("imported");
    waitForParent();
    const ImportJournal::Undone undone = journal.undo(db, [](int done, int total) {
        if (done == total / 2) {
            tell("halfway");
            waitForParent();
        }
    });
    if (undone.failed)
        tell("undo failed");
    else
        std::printf("undone %d %d\n", undone.deleted, undone.restored);
    std::fflush(stdout);
    waitForParent();
    return 0;
}
