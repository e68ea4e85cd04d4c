#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include "store/RecordStore.h"

// The administrator's SQL as the README prints it (docs/team-database.sql), for
// the tests that set a team database up exactly so.
namespace TeamSql {

inline QString sourceFile(const QString& name)
{
    return QStringLiteral(TARSIN_SOURCE_DIR "/") + name;
}

inline QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// One statement per piece: each ends with ";" at the end of a line; comment lines
// are left out, and a function's body between its $$ is read whole.
inline QStringList statements(const QString& script)
{
    QStringList result;
    QString current;
    bool inBody = false;  // between the $$ of a function body, as psql reads it
    for (const QString& line : script.split('\n')) {
        if (!inBody && (line.trimmed().startsWith("--") || line.trimmed().isEmpty()))
            continue;
        current += line + '\n';
        if (line.count("$$") % 2 == 1)
            inBody = !inBody;
        if (!inBody && line.trimmed().endsWith(';')) {
            result.append(current.trimmed().chopped(1));
            current.clear();
        }
    }
    return result;
}

inline QStringList scriptStatements()
{
    return statements(readText(sourceFile(QStringLiteral("docs/team-database.sql"))));
}

// Runs the whole script on db; the first statement that failed and why, empty when all ran.
inline QString runScript(RecordStore& db)
{
    for (const QString& statement : scriptStatements()) {
        if (!db.execute(statement))
            return statement + QLatin1Char('\n') + db.lastError();
    }
    return {};
}

}  // namespace TeamSql
