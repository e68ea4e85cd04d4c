#pragma once

#include <QObject>

#include "browser/ViewState.h"

class QComboBox;
class QLabel;
class QLineEdit;
class RecordBrowser;

// The commands that choose what the record list shows: the five status filters,
// the field search, the date-range search and header clicks. Each writes the view
// state and then runs a list refresh.
class ViewCommands final : public QObject {
    Q_OBJECT
public:
    // Status filter entries, in the order of the "查看状态" menu.
    using enum ViewModes::StatusFilter;

    ViewCommands(RecordBrowser& browser, QComboBox* fieldBox, QLineEdit* searchText, QLabel* leftStatus,
                 QObject* parent = nullptr);

    static QString statusFilterText(int filter);

    // Status filters and the date-range search refresh on a worker and return at once.
    void showStatus(int filter);
    void dateSearch();
    // The field search and header clicks refresh on the UI thread before they return.
    void fieldSearch();
    void headerClicked(int column);

private:
    RecordBrowser& m_browser;
    QComboBox* m_fieldBox;
    QLineEdit* m_searchText;
    QLabel* m_leftStatus;
};
