/*
 * Ties the menu's export, import and undo entries to one ExchangeCommands object, sends its
 * progress to the status bar and brings the cancel request back. It must run after the window has
 * made its list, model, menu actions and progress display, because their pointers are used at
 * once.
 */
#include <QAction>

#include "app/MainWindow.h"
#include "app/StatusProgress.h"
#include "exchange/ExchangeCommands.h"
#include "exchange/ImportPreviewPrompt.h"

// The CSV and Excel export and import entries of the "导出导入" menu.
void MainWindow::connectExchange()
{
    ExchangeCommands::Controls controls;
    controls.recordList = m_recordList;
    controls.model = m_model;
    controls.leftStatus = m_leftStatus;
    controls.dialogParent = this;
    // The window is the parent and deletes the commands with itself. The cast below gives null
    // when m_prompts cannot show a preview.
    auto* commands = new ExchangeCommands(m_db, m_prompts, *m_browser, controls, m_programDir, this);
    // Prompts that can show an import's preview show it before every import.
    commands->setPreviewPrompt(dynamic_cast<ImportPreviewPrompt*>(&m_prompts));
    connect(m_exportViewAction, &QAction::triggered, commands, &ExchangeCommands::exportView);
    connect(m_exportSelectionAction, &QAction::triggered, commands, &ExchangeCommands::exportSelection);
    connect(m_importAction, &QAction::triggered, commands, &ExchangeCommands::importFile);
    connect(m_exportWorkbookAction, &QAction::triggered, commands, &ExchangeCommands::exportWorkbook);
    connect(m_importWorkbookAction, &QAction::triggered, commands, &ExchangeCommands::importWorkbook);
    connect(m_undoImportAction, &QAction::triggered, commands, &ExchangeCommands::undoLastImport);
    // The undo entry is switched on and off by the signal's own value.
    connect(commands, &ExchangeCommands::undoAvailable, m_undoImportAction, &QAction::setEnabled);
    connect(commands, &ExchangeCommands::importProgress, m_statusProgress, &StatusProgress::showImport);
    // Previews share the import's progress display.
    connect(commands, &ExchangeCommands::previewProgress, m_statusProgress, &StatusProgress::showImport);
    connect(commands, &ExchangeCommands::importFinished, m_statusProgress, &StatusProgress::endImport);
    connect(m_statusProgress, &StatusProgress::cancelRequested, commands, &ExchangeCommands::cancelImports);
}
