#include "app/MainWindow.h"

// The CSV export and import entries of the "导出导入" menu.
void MainWindow::connectExchange()
{
}
