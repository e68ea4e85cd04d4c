#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

// What another program (openpyxl, through workbooks/read_workbook.py) reads from
// a workbook: {"sheets", "title", "freeze", "rows": [[cell, ...], ...], "widths"}, a cell
// being a text, null, {"number"} or {"date", "format"} (and "time" past midnight). An empty object when the
// program could not read it.
inline QJsonObject readWorkbookBack(const QString& path)
{
    QProcess reader;
    reader.start(QStringLiteral(WORKBOOK_PYTHON), {QStringLiteral(WORKBOOK_SCRIPTS "/read_workbook.py"), path});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
        qWarning("%s", reader.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}
