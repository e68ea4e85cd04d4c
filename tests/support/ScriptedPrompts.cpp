/*
 * Answers prompts from queues filled beforehand and records what was asked, so no window opens and
 * nothing blocks. Each call first notes its prompt, then takes the next answer from its queue or
 * falls back to a default when the queue is empty.
 */
#include "ScriptedPrompts.h"

#include <QStringList>

void ScriptedPrompts::notice(QWidget*, const QString& title, const QString& text)
{
    m_shown.append({Kind::Notice, title, text, {}});
}

void ScriptedPrompts::error(QWidget*, const QString& title, const QString& text)
{
    m_shown.append({Kind::Error, title, text, {}});
}

bool ScriptedPrompts::question(QWidget*, const QString& title, const QString& text)
{
    m_shown.append({Kind::Question, title, text, {}});
    return m_answers.isEmpty() ? false : m_answers.dequeue();
}

bool ScriptedPrompts::yesNo(QWidget*, const QString& title, const QString& text)
{
    m_shown.append({Kind::YesNo, title, text, {}});
    // Shares m_answers with question(), so answers must be queued in the order in which both kinds
    // of prompt come up.
    return m_answers.isEmpty() ? false : m_answers.dequeue();
}

QString ScriptedPrompts::chooseFile(QWidget*, const FileRequest& request)
{
    m_shown.append({Kind::ChooseFile, request.title, {}, request});
    // An empty queue gives a null string, as if no file had been chosen.
    return m_fileNames.isEmpty() ? QString() : m_fileNames.dequeue();
}

bool ScriptedPrompts::choosePrinter(QWidget*, QPrinter&)
{
    m_shown.append({Kind::ChoosePrinter, {}, {}, {}});
    return m_printAnswers.isEmpty() ? false : m_printAnswers.dequeue();
}

bool ScriptedPrompts::confirmImport(QWidget*, const ImportPreview& preview)
{
    m_previews.append(preview);
    // Unlike the other prompts, this one agrees when nothing is queued.
    return m_previewAnswers.isEmpty() ? true : m_previewAnswers.dequeue();
}

QStringList ScriptedPrompts::messages() const
{
    QStringList texts;
    for (const Shown& s : m_shown) {
        // File and printer choices carry no message text and are left out.
        if (s.kind == Kind::Notice || s.kind == Kind::Error || s.kind == Kind::Question || s.kind == Kind::YesNo)
            texts.append(s.text);
    }
    return texts;
}

void ScriptedPrompts::reset()
{
    // Unused answers go too, so they cannot reply to a later prompt.
    m_shown.clear();
    m_answers.clear();
    m_fileNames.clear();
    m_printAnswers.clear();
    m_previews.clear();
    m_previewAnswers.clear();
}
