#include "app/HistoryCommand.h"

#include <QPushButton>
#include <QTableView>

#include "app/HistoryWindow.h"
#include "app/MainWindow.h"
#include "browser/ListSelection.h"
#include "browser/RecordListModel.h"
#include "editing/RecordEditor.h"

HistoryCommand::HistoryCommand(RecordStore& store, Prompts& prompts, MainWindow& window,
                               std::function<void()> afterRestore)
    : m_store(store), m_prompts(prompts), m_window(window), m_afterRestore(std::move(afterRestore))
{
}

void HistoryCommand::showSelected()
{
    const ListSelection::Spans spans = ListSelection::spans(m_window.recordList()->selectionModel());
    if (spans.empty())
        return;
    const qint64 id = m_window.recordModel()->idAt(spans.front().first);
    if (id > 0)
        show(id, &m_window);
}

void HistoryCommand::show(qint64 id, QWidget* over)
{
    if (m_open)
        return;
    HistoryWindow window(m_store, m_prompts, id, m_afterRestore, over);
    window.setMaskedNumbers(m_masked && m_masked());
    window.setReadOnly(m_readOnly && m_readOnly());
    m_open = &window;
    connect(&window, &HistoryWindow::shown, this, [this, &window] { Q_EMIT historyShown(&window); });
    window.exec();
}

void HistoryCommand::addTo(RecordEditor& editor, qint64 id)
{
    // The save button's page holds the designed controls, also where a small
    // screen makes it scroll.
    QWidget* page = editor.findChild<QPushButton*>(QStringLiteral("按钮1"))->parentWidget();
    auto* button = new QPushButton(QStringLiteral("修改历史"), page);
    button->setObjectName(QStringLiteral("historyButton"));
    button->setAccessibleName(QStringLiteral("修改历史"));
    button->setAutoDefault(false);
    button->setGeometry(24, 440, 80, 24);
    button->show();
    connect(button, &QPushButton::clicked, &editor, [this, &editor, id] {
        const std::function<void()> after = m_afterRestore;
        bool restored = false;
        m_afterRestore = [&restored, after] {
            restored = true;
            if (after)
                after();
        };
        show(id, &editor);
        m_afterRestore = after;
        if (restored)
            editor.accept();
    });
}
