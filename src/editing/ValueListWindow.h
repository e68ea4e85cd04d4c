#pragma once

#include <QDialog>
#include <QThreadPool>

#include "editing/ValueListReads.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class Prompts;
class ValueListSource;

// "<list>管理": the whole value list as text, one entry a line, saved as it stands
// to the source it was read from. The save writes (and reads the list back) on a
// worker of the window's own, 保存 disabled meanwhile; a close asked for then
// follows once the write has ended.
class ValueListWindow final : public QDialog {
    Q_OBJECT
public:
    ValueListWindow(const QString& listName, ValueListSource& lists, Prompts& prompts, QWidget* parent = nullptr);
    // The same with the list read already (on a worker).
    ValueListWindow(const QString& listName, ValueListSource& lists, const ValueListRead& read, Prompts& prompts,
                    QWidget* parent = nullptr);
    ~ValueListWindow() override;

    const QString& listName() const { return m_listName; }
    // Starts the save; the message and the closing follow when it has ended.
    void save();
    bool isSaving() const { return m_saving; }
    // The list as read back after the save: what its combo box is loaded from.
    const ValueListRead& savedList() const { return m_savedList; }
    void reject() override;

Q_SIGNALS:
    // After the list was written and the user was told, before the window closes.
    void saved(const QString& listName);

private:
    void build(const ValueListRead& read);
    void finishSave(bool written, const ValueListRead& readBack);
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
    bool m_readable = false;  // the list was read, so the box may replace it
    bool m_saving = false;
    bool m_closeAfterSave = false;
    ValueListRead m_savedList;
    QThreadPool m_writer;  // one thread; waited for before the window goes
};
