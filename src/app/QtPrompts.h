/*
 * Joins two prompt interfaces in one class, so a single object can serve code that asks general
 * questions and code that confirms an import. It holds no state of its own; a parent widget comes
 * with each call.
 */
#pragma once

#include "common/Prompts.h"
#include "exchange/ImportPreviewPrompt.h"

// Prompts shown with QMessageBox, QFileDialog and QPrintDialog, and the import's
// preview dialog.
class QtPrompts final : public Prompts, public ImportPreviewPrompt {
public:
    void notice(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
    bool yesNo(QWidget* parent, const QString& title, const QString& text) override;
    QString chooseFile(QWidget* parent, const FileRequest& request) override;
    bool choosePrinter(QWidget* parent, QPrinter& printer) override;
    bool confirmImport(QWidget* parent, const ImportPreview& preview) override;
};
