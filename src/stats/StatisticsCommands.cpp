/*
 * Builds each dialog on the stack for one call, so every opening starts with fresh controls.
 */
#include "stats/StatisticsCommands.h"

#include "stats/EffectivenessDialog.h"
#include "stats/StatisticsDialog.h"

void StatisticsCommands::showProportions()
{
    StatisticsDialog dialog(m_db, m_prompts, m_window);
    dialog.exec();
}

void StatisticsCommands::showEffectiveness()
{
    EffectivenessDialog dialog(m_db, m_prompts, m_window);
    dialog.exec();
}
