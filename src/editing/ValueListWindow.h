#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class Prompts;

// "<list>管理": the whole value list as text, one entry a line, saved as it stands.
class ValueListWindow final : public QDialog {
    Q_OBJECT
public:
    ValueListWindow(const QString& listName, const QString& programDir, Prompts& prompts, QWidget* parent = nullptr);

    const QString& listName() const { return m_listName; }
    void save();

Q_SIGNALS:
    // After the file was written and the user was told, before the window closes.
    void saved(const QString& listName);

private:
    // The edit box's text with its line breaks as CR LF, the file's separator.
    QString fileText() const;

    QString m_listName;
    QString m_path;
    Prompts& m_prompts;
    QString m_loadedText;   // the file's text as read
    QString m_loadedShown;  // the same as the edit box holds it
    QLabel* m_label = nullptr;
    QPlainTextEdit* m_editBox = nullptr;
    QPushButton* m_saveButton = nullptr;
};
