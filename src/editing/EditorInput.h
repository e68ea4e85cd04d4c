#pragma once

#include <QString>

// What the editor is opened with. The captured row lives as long as the program
// and is only overwritten by the next opening for change, so opening for add
// still preselects the combo-box values of the record opened before.
enum class EditorMode { Add, Change };

// "新建" or "修改": the caption starts with it.
inline QString editorModeText(EditorMode mode)
{
    return mode == EditorMode::Change ? QStringLiteral("修改") : QStringLiteral("新建");
}

// The id and the nine texts of the record list's row the editor was opened on.
struct CapturedRow {
    qint64 id = 0;
    QString date;  // storage date text
    QString zt;
    QString yys;
    QString yps;
    QString tel;
    QString msr;
    QString yndg;
    QString bs;
    QString yngs;
};

struct EditorInput {
    EditorMode mode = EditorMode::Add;
    CapturedRow row;
};

// The record list's id text read as a number and cut to an integer; 0 for an
// empty or unreadable text.
qint64 capturedId(const QString& text);
