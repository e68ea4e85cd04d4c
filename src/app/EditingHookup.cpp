#include "app/MainWindow.h"

// The editor, delete and backup commands.
void MainWindow::connectEditing()
{
}
