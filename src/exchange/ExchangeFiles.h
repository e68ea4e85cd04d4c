#pragma once

#include <QString>

class Prompts;
class QWidget;

// The file dialogs of the "导出导入" menu and the paths last chosen in them
// during this run: the CSV dialog's path is offered by its exports and its
// import alike, the workbook dialog's by the Excel entries, and the preview's
// dialog, which takes both kinds, keeps its own.
class ExchangeFiles {
public:
    enum class Kind { Csv, Workbook };

    ExchangeFiles(Prompts& prompts, QWidget* dialogParent, const QString& programDir);
    ExchangeFiles(const ExchangeFiles&) = delete;
    ExchangeFiles& operator=(const ExchangeFiles&) = delete;

    // Empty when the dialog was cancelled.
    QString chooseToSave(const QString& title, Kind kind);
    QString chooseToOpen(const QString& title, Kind kind);
    // An open dialog whose filters take exported CSV files and workbooks both.
    QString chooseAnyToOpen(const QString& title);
    // What a chosen file is read as: a workbook by its suffix, anything else as CSV.
    static Kind kindOf(const QString& path);

    // The path last chosen in the CSV file dialog during this run.
    const QString& lastCsvName() const { return m_lastCsvName; }

private:
    QString choose(bool save, const QString& title, Kind kind);

    Prompts& m_prompts;
    QWidget* m_dialogParent;
    QString m_programDir;
    QString m_lastCsvName;
    QString m_lastWorkbookName;
    QString m_lastAnyName;
};
