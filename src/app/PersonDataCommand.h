#pragma once

#include <QObject>
#include <functional>

#include "app/PersonDataWindow.h"

class MainWindow;
class Prompts;
class RecordStore;

// "查找此人…" (Ctrl+Shift+K) in the 查看状态 menu and the tray menu: a person's
// records on request, to hand out or to take out.
class PersonDataCommand final : public QObject {
    Q_OBJECT

public:
    // rules: asked each time the window opens (the account's rights and the
    // masking may have been read meanwhile). refresh: lists the records again
    // after an erasure.
    PersonDataCommand(RecordStore& store, MainWindow& window, Prompts& prompts,
                      std::function<PersonDataWindow::Rules()> rules, std::function<void()> refresh);

    void show();

private:
    RecordStore& m_store;
    MainWindow& m_window;
    Prompts& m_prompts;
    std::function<PersonDataWindow::Rules()> m_rules;
    std::function<void()> m_refresh;
};
