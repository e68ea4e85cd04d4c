#pragma once

#include <QObject>
#include <memory>

#include "finding/QuickFindIndex.h"

class EditingCommands;
class MainWindow;
class QuickFindWindow;
class RecordStore;

// "快速查找" (Ctrl+K): opens the quick-find window, building its index on a
// worker the first time in a run, so a run that never asks pays nothing. A
// chosen record is selected in the list when the current view lists it and is
// otherwise opened in the editor; the view itself is left as it is.
class QuickFindCommand final : public QObject
{
    Q_OBJECT
public:
    QuickFindCommand(RecordStore& store, MainWindow& window, EditingCommands& editing);
    ~QuickFindCommand() override;

    void show();
    // Where the record list masks numbers, quick find's results do too.
    void setMaskedNumbers(bool masked);
    QuickFindIndex& index() { return m_index; }
    // Null until first shown.
    QuickFindWindow* window() const { return m_findWindow.get(); }

private:
    void choose(qint64 id);

    MainWindow& m_window;
    EditingCommands& m_editing;
    QuickFindIndex m_index;
    std::unique_ptr<QuickFindWindow> m_findWindow;
    bool m_masked = false;
};
