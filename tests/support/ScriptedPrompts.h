#pragma once

#include <QList>
#include <QQueue>
#include <QString>

#include "common/Prompts.h"
#include "exchange/ImportPreview.h"
#include "exchange/ImportPreviewPrompt.h"

// Answers prompts from a script and records every prompt shown. A question with
// no queued answer is answered Cancel, a file dialog with no queued name is
// cancelled, a print dialog with no queued answer is cancelled. An import's
// preview with no queued answer is answered 导入, so a script written for the
// import alone runs through it; previews are kept apart from shown().
class ScriptedPrompts final : public Prompts, public ImportPreviewPrompt {
public:
    enum class Kind { Notice, Error, Question, ChooseFile, ChoosePrinter, YesNo };
    struct Shown {
        Kind kind;
        QString title;
        QString text;
        FileRequest file;  // ChooseFile only
    };

    void notice(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
    // Answered from the same queue as question(); No when nothing is queued.
    bool yesNo(QWidget* parent, const QString& title, const QString& text) override;
    QString chooseFile(QWidget* parent, const FileRequest& request) override;
    bool choosePrinter(QWidget* parent, QPrinter& printer) override;
    bool confirmImport(QWidget* parent, const ImportPreview& preview) override;

    void queueAnswer(bool ok) { m_answers.enqueue(ok); }
    void queueFileName(const QString& path) { m_fileNames.enqueue(path); }
    void queuePrint(bool ok) { m_printAnswers.enqueue(ok); }
    void queuePreviewAnswer(bool import) { m_previewAnswers.enqueue(import); }
    const QList<ImportPreview>& previews() const { return m_previews; }

    const QList<Shown>& shown() const { return m_shown; }
    // Texts of all message boxes shown, in order (notices, errors, questions).
    QStringList messages() const;
    void reset();

private:
    QList<Shown> m_shown;
    QQueue<bool> m_answers;
    QQueue<QString> m_fileNames;
    QQueue<bool> m_printAnswers;
    QList<ImportPreview> m_previews;
    QQueue<bool> m_previewAnswers;
};
