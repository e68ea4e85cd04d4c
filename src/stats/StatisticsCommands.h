#pragma once

class Prompts;
class QWidget;
class RecordStore;

// The toolbar's "占比图表" and the per-person counts (Ctrl+R): each opens its
// dialog modally over the main window and returns when it has closed.
class StatisticsCommands final {
public:
    StatisticsCommands(RecordStore& db, Prompts& prompts, QWidget* window)
        : m_db(db), m_prompts(prompts), m_window(window)
    {
    }

    void showProportions();
    void showEffectiveness();

private:
    RecordStore& m_db;
    Prompts& m_prompts;
    QWidget* m_window;
};
