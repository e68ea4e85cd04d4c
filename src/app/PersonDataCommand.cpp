#include "app/PersonDataCommand.h"

#include <QAction>
#include <utility>

#include "app/MainWindow.h"

PersonDataCommand::PersonDataCommand(RecordStore& store, MainWindow& window, Prompts& prompts,
                                     std::function<PersonDataWindow::Rules()> rules, std::function<void()> refresh)
    : m_store(store), m_window(window), m_prompts(prompts), m_rules(std::move(rules)), m_refresh(std::move(refresh))
{
    connect(window.personDataAction(), &QAction::triggered, this, &PersonDataCommand::show);
    connect(window.trayPersonDataAction(), &QAction::triggered, this, &PersonDataCommand::show);
}

void PersonDataCommand::show()
{
    PersonDataWindow window(m_store, m_prompts, m_rules(), &m_window);
    connect(&window, &PersonDataWindow::erased, this, [this] { m_refresh(); });
    window.exec();
}
