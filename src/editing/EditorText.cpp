/*
 * Copies raw document text character by character, writing CR LF for separators.
 */
#include "editing/EditorText.h"

namespace EditorText {

QString withCrLf(const QString& rawText)
{
    QString text;
    // Spare room, as each separator grows by one character.
    text.reserve(rawText.size() + rawText.size() / 8);
    for (QChar c : rawText) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            text += QStringLiteral("\r\n");
        else
            text += c;
    }
    return text;
}

}  // namespace EditorText
