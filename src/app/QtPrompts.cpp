/*
 * Each prompt builds its dialog on the stack and runs it with exec(), so the caller waits in a
 * nested event loop until the user answers. The answer comes back as a plain bool or path, and no
 * dialog outlives its call.
 */
#include "app/QtPrompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include "app/ImportPreviewDialog.h"

void QtPrompts::notice(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

void QtPrompts::error(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtPrompts::question(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    // Closing the box or pressing Escape counts as Cancel, so it gives false.
    return box.exec() == QMessageBox::Ok;
}

bool QtPrompts::yesNo(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    return box.exec() == QMessageBox::Yes;
}

QString QtPrompts::chooseFile(QWidget* parent, const FileRequest& request)
{
    QFileDialog dialog(parent, request.title, request.directory, request.filter);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a name that does not exist yet; opening insists on one existing file.
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(request.defaultSuffix);
    // The option is the negative of the request: confirmOverwrite true leaves it off, and the
    // dialog asks before a file is replaced.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    // A cancelled dialog gives an empty string, which callers must take as no choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool QtPrompts::choosePrinter(QWidget* parent, QPrinter& printer)
{
    // The dialog works on the caller's printer, so accepted settings are already in it on return.
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool QtPrompts::confirmImport(QWidget* parent, const ImportPreview& preview)
{
    ImportPreviewDialog dialog(preview, parent);
    return dialog.exec() == QDialog::Accepted;
}
