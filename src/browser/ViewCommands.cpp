/*
 * Turns menu, search and header actions into changes of the browser's shared view state, then asks
 * the browser to refresh. The state is written first because the refresh reads it. Unknown filters
 * and empty search input return early, leaving the current view as it was.
 */
#include "browser/ViewCommands.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "browser/RecordBrowser.h"
#include "common/RecordText.h"

ViewCommands::ViewCommands(RecordBrowser& browser, QComboBox* fieldBox, QLineEdit* searchText, QLabel* leftStatus,
                           QObject* parent)
    : QObject(parent), m_browser(browser), m_fieldBox(fieldBox), m_searchText(searchText), m_leftStatus(leftStatus)
{
}

QString ViewCommands::statusFilterText(int filter)
{
    return ViewModes::statusFilterText(filter);
}

void ViewCommands::showStatus(int filter)
{
    const QString text = statusFilterText(filter);
    if (text.isEmpty())
        return;
    // All records is stored as an empty mode, though the label still shows its text.
    m_browser.state().viewMode = filter == AllRecords ? QString() : text;
    m_browser.setStatusMark(filter);
    m_leftStatus->setText(text);
    m_browser.refreshInBackground();
}

void ViewCommands::fieldSearch()
{
    const QString field = m_fieldBox->currentText();
    if (field.isEmpty())
        return;
    const QString text = RecordText::trimSpaces(m_searchText->text());
    if (text.isEmpty())
        return;
    m_browser.state().viewMode = field;
    m_browser.state().searchText = text;
    m_browser.refreshNow();
}

void ViewCommands::dateSearch()
{
    m_browser.state().viewMode = ViewModes::dateRange();
    m_browser.refreshInBackground();
}

void ViewCommands::headerClicked(int column)
{
    ViewState& state = m_browser.state();
    // A new column starts at 0, descending; further clicks on it give 1, 0, 1.
    if (column != state.sortColumn) {
        state.sortCounter = 0;
    } else if (++state.sortCounter > 1) {
        state.sortCounter = 0;
    }
    state.sortColumn = column;
    // Column 0 resets the sort to the default order but starts no refresh itself.
    if (column > 0)
        m_browser.refreshNow();
}
