#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

class EditingCommands;
class MainWindow;
class Prompts;
class RecordStore;

// "复制邀约短信" (the record list's context menu, Ctrl+Shift+C, the day sheet):
// the selected applicants' invitations filled from their entity's template,
// only the texts on the clipboard, a blank line between them; the status bar
// tells how many and how many SMS each takes. Nothing is sent anywhere.
// "邀约短信模板…" edits the templates.
class InvitationCommands final : public QObject
{
    Q_OBJECT
public:
    InvitationCommands(RecordStore& store, Prompts& prompts, MainWindow& window, EditingCommands& editing);
    ~InvitationCommands() override;

    // The main list's selected rows.
    void copySelected();
    void copy(const QList<qint64>& ids);
    void editTemplates();
    // An account that may only read sees the templates without saving them.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

Q_SIGNALS:
    // After the clipboard holds the texts (or nothing was selected); text is the status line.
    void copied(const QString& text);

private:
    void placeOnClipboard(const QStringList& texts, bool ok);

    RecordStore& m_store;
    Prompts& m_prompts;
    MainWindow& m_window;
    EditingCommands& m_editing;
    QThreadPool m_worker;
    bool m_readOnly = false;
};
