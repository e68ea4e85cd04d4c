#pragma once

#include <QString>

// Multi-line edit boxes give their text as paragraphs and soft line breaks; the
// records and the value-list files hold line breaks as CR LF.
namespace EditorText {

// A document's raw text (QTextDocument::toRawText) with each paragraph or line
// separator turned into CR LF; everything else, a no-break space included, as typed.
QString withCrLf(const QString& rawText);

}  // namespace EditorText
