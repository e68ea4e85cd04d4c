#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "app/HistoryWindow.h"

class MainWindow;
class Prompts;
class RecordEditor;
class RecordStore;

// "修改历史" (the record list's context menu, Ctrl+H, and the editor's button
// beside its controls): the history window of one record, modal over the
// window that asked for it.
class HistoryCommand final : public QObject {
    Q_OBJECT
public:
    // afterRestore: the list's refresh once a restore was saved.
    HistoryCommand(RecordStore& store, Prompts& prompts, MainWindow& window, std::function<void()> afterRestore);

    // The main list's selected record (the topmost one); nothing without one.
    void showSelected();
    void show(qint64 id, QWidget* over);
    // Puts "修改历史" into the free room below the editor's designed controls,
    // for the record it changes. A restore from there closes the editor, whose
    // boxes would otherwise save the version it replaced.
    void addTo(RecordEditor& editor, qint64 id);
    // Asked at every opening: masked telephone numbers, a read-only account.
    void setViewRules(std::function<bool()> masked, std::function<bool()> readOnly)
    {
        m_masked = std::move(masked);
        m_readOnly = std::move(readOnly);
    }
    // The window open now, if any.
    HistoryWindow* openWindow() const { return m_open; }

Q_SIGNALS:
    // The window has opened and shows the history it read.
    void historyShown(HistoryWindow* window);

private:
    RecordStore& m_store;
    Prompts& m_prompts;
    MainWindow& m_window;
    std::function<void()> m_afterRestore;
    std::function<bool()> m_masked;
    std::function<bool()> m_readOnly;
    QPointer<HistoryWindow> m_open;
};
