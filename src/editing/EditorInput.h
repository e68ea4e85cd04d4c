#pragma once

#include <QString>

#include "records/Record.h"

// What the editor is opened with. The captured row lives as long as the program
// and is only overwritten by the next opening for change, so opening for add
// still preselects the combo-box values of the record opened before.
enum class EditorMode { Add, Change };

// "新建" or "修改": the caption starts with it.
inline QString editorModeText(EditorMode mode)
{
    return mode == EditorMode::Change ? QStringLiteral("修改") : QStringLiteral("新建");
}

// The record the editor was opened on, its date the storage date text of the
// record list's row.
using CapturedRow = Record;

struct EditorInput {
    EditorMode mode = EditorMode::Add;
    CapturedRow row;
};

// The record list's id text read as a number and cut to an integer; 0 for an
// empty or unreadable text.
qint64 capturedId(const QString& text);
