#pragma once

#include <QString>

class QPrinter;
class QWidget;

// Every modal message box and file or print dialog of the program goes through
// this, so tests answer them from a script instead of blocking. QtPrompts is the
// real thing; tests use ScriptedPrompts.
class Prompts {
public:
    struct FileRequest {
        bool save = true;  // save dialog, else open dialog
        QString title;
        QString directory;              // initial folder
        QString fileName;               // initial file name
        QString filter;                 // one entry, e.g. "*.csv", or several separated by ";;"
        QString defaultSuffix;          // without the dot
        bool confirmOverwrite = false;  // save: ask before replacing an existing file
        bool mustExist = false;         // open: the file must exist
    };

    virtual ~Prompts() = default;

    // OK button, no icon (notices, refusals, success messages).
    virtual void notice(QWidget* parent, const QString& title, const QString& text) = 0;
    // OK button, error icon.
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    // OK and Cancel, question icon; true for OK.
    virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
    // Yes and No, question icon; true for Yes. A prompt without such a box of its
    // own asks with OK and Cancel.
    virtual bool yesNo(QWidget* parent, const QString& title, const QString& text)
    {
        return question(parent, title, text);
    }
    // The chosen path, or an empty text when the user cancelled.
    virtual QString chooseFile(QWidget* parent, const FileRequest& request) = 0;
    // Shows the print dialog for printer; true when the user chose to print.
    virtual bool choosePrinter(QWidget* parent, QPrinter& printer) = 0;
};
