/*
 * Makes the toolbar's ChartButton open a modal statistics dialog, built anew each time.
 */
#include "app/MainWindow.h"

#include "stats/StatisticsDialog.h"

void MainWindow::connectStatistics()
{
    setToolbarCommand(ChartButton, [this] {
        StatisticsDialog dialog(m_db, m_prompts, this);
        dialog.exec();
    });
}
