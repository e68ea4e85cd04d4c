#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class Prompts;
class ValueListSource;

// "<list>管理": the whole value list as text, one entry a line, saved as it stands
// to the source it was read from.
class ValueListWindow final : public QDialog {
    Q_OBJECT
public:
    ValueListWindow(const QString& listName, ValueListSource& lists, Prompts& prompts, QWidget* parent = nullptr);

    const QString& listName() const { return m_listName; }
    void save();

Q_SIGNALS:
    // After the list was written and the user was told, before the window closes.
    void saved(const QString& listName);

private:
    // The edit box's text with its line breaks as CR LF, the list's separator.
    QString listText() const;

    QString m_listName;
    ValueListSource& m_lists;
    Prompts& m_prompts;
    QString m_loadedText;   // the list's text as read
    QString m_loadedShown;  // the same as the edit box holds it
    QLabel* m_label = nullptr;
    QPlainTextEdit* m_editBox = nullptr;
    QPushButton* m_saveButton = nullptr;
};
