#include "app/MainWindow.h"

#include "editing/EditingCommands.h"

// The editor, delete and backup commands.
void MainWindow::connectEditing()
{
    auto* commands = new EditingCommands(m_db, m_prompts, *m_browser, m_recordList, m_programDir, this);
    m_editingCommands = commands;
    setToolbarCommand(AddButton, [commands] { commands->openForAdd(); });
    setToolbarCommand(ChangeButton, [commands] { commands->openForChange(); });
    setToolbarCommand(DeleteButton, [commands] { commands->deleteSelected(); });
    setToolbarCommand(BackupButton, [commands] { commands->backup(); });
    // The editor takes the selected row, which the double click has just made.
    connect(this, &MainWindow::recordActivated, commands, [commands] { commands->openForChange(); });
}

void MainWindow::setValueLists(ValueListSource& lists)
{
    m_editingCommands->setValueLists(lists);
}
