#include "exchange/ExchangeFiles.h"

#include "common/Prompts.h"

namespace {

const QString csvFilter = QStringLiteral("*.csv (*.csv)");
const QString workbookFilter = QStringLiteral("Excel工作簿 (*.xlsx)");

}  // namespace

ExchangeFiles::ExchangeFiles(Prompts& prompts, QWidget* dialogParent, const QString& programDir)
    : m_prompts(prompts), m_dialogParent(dialogParent), m_programDir(programDir)
{
}

QString ExchangeFiles::chooseToSave(const QString& title, Kind kind)
{
    return choose(true, title, kind);
}

QString ExchangeFiles::chooseToOpen(const QString& title, Kind kind)
{
    return choose(false, title, kind);
}

QString ExchangeFiles::choose(bool save, const QString& title, Kind kind)
{
    const bool workbook = kind == Kind::Workbook;
    QString& last = workbook ? m_lastWorkbookName : m_lastCsvName;
    Prompts::FileRequest request;
    request.save = save;
    request.title = title;
    request.directory = m_programDir;
    request.fileName = last;
    request.filter = workbook ? workbookFilter : csvFilter;
    request.defaultSuffix = workbook ? QStringLiteral("xlsx") : QStringLiteral("csv");
    request.confirmOverwrite = true;
    request.mustExist = !save;
    const QString path = m_prompts.chooseFile(m_dialogParent, request);
    if (!path.isEmpty())
        last = path;
    return path;
}

QString ExchangeFiles::chooseAnyToOpen(const QString& title)
{
    Prompts::FileRequest request;
    request.save = false;
    request.title = title;
    request.directory = m_programDir;
    request.fileName = m_lastAnyName;
    // Both kinds first, then each alone.
    request.filter =
        QStringLiteral("导出的表格或Excel工作簿 (*.csv *.xlsx);;") + csvFilter + QStringLiteral(";;") + workbookFilter;
    request.mustExist = true;
    const QString path = m_prompts.chooseFile(m_dialogParent, request);
    if (!path.isEmpty())
        m_lastAnyName = path;
    return path;
}

ExchangeFiles::Kind ExchangeFiles::kindOf(const QString& path)
{
    return path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? Kind::Workbook : Kind::Csv;
}
