// A second recruiter for the tests: one client of the team's server in a process
// of its own, driven through stdin. Commands are gathered until a line "go" and
// then run in order, so a test can hand two clients their work and release both
// at the same moment. Each command answers one line on stdout:
//   add <applicant> <telephone>          -> "add <outcome>"
//   change <id> <applicant> <telephone>  -> "change <outcome>"
//   import <csv path>                    -> "import <added> <add failed> <updated> <update failed>"
//   begin | delete <id> | commit         -> "<command> ok" or "<command> failed"
// "ready" is written once the server is reached, "done" after each go.
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <string>

#include "editing/RecordSave.h"
#include "exchange/CsvImporter.h"
#include "store/RecordStore.h"

namespace {

QString outcomeName(RecordSave::Outcome outcome)
{
    switch (outcome) {
        case RecordSave::Outcome::EmptyApplicant:
            return QStringLiteral("EmptyApplicant");
        case RecordSave::Outcome::Duplicate:
            return QStringLiteral("Duplicate");
        case RecordSave::Outcome::Gone:
            return QStringLiteral("Gone");
        case RecordSave::Outcome::Failed:
            return QStringLiteral("Failed");
        case RecordSave::Outcome::Unreachable:
            return QStringLiteral("Unreachable");
        case RecordSave::Outcome::Refused:
            return QStringLiteral("Refused");
        case RecordSave::Outcome::Saved:
            return QStringLiteral("Saved");
    }
    return {};
}

Record values(const QString& applicant, const QString& tel)
{
    RecordSave::Form form;
    form.date = QDate(2025, 3, 5);
    form.zt = QStringLiteral("主体");
    form.applicant = applicant;
    form.tel = tel;
    return RecordSave::values(form);
}

QString run(RecordStore& db, const QStringList& words)
{
    const QString& command = words.value(0);
    if (command == QLatin1String("add"))
        return outcomeName(RecordSave::save(db, EditorMode::Add, 0, values(words.value(1), words.value(2))));
    if (command == QLatin1String("change"))
        return outcomeName(RecordSave::save(db, EditorMode::Change, words.value(1).toLongLong(),
                                            values(words.value(2), words.value(3))));
    if (command == QLatin1String("import")) {
        QFile file(words.value(1));
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("unreadable");
        CsvImporter importer(db);
        importer.run(file);
        const CsvImporter::Counts& c = importer.counts();
        return QStringLiteral("%1 %2 %3 %4").arg(c.added).arg(c.addFailed).arg(c.updated).arg(c.updateFailed);
    }
    bool ok = false;
    if (command == QLatin1String("begin") || command == QLatin1String("commit"))
        ok = db.execute(command);
    else if (command == QLatin1String("delete"))
        ok = db.execute(QStringLiteral("delete from main_qvzt_com where id = ?"), {words.value(1).toLongLong()});
    else
        return QStringLiteral("unknown");
    return ok ? QStringLiteral("ok") : QStringLiteral("failed");
}

void answer(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    RecordStore db;
    if (argc < 2 || !db.openServer(QString::fromLocal8Bit(argv[1]))) {
        answer(QStringLiteral("unreachable ") + db.lastError());
        return 1;
    }
    answer(QStringLiteral("ready"));
    QList<QStringList> gathered;
    std::string input;
    while (std::getline(std::cin, input)) {
        const QString line = QString::fromUtf8(input).trimmed();
        if (line != QLatin1String("go")) {
            gathered.append(line.split(QLatin1Char(' ')));
            continue;
        }
        for (const QStringList& words : std::exchange(gathered, {}))
            answer(words.value(0) + QLatin1Char(' ') + run(db, words));
        answer(QStringLiteral("done"));
    }
    return 0;
}
