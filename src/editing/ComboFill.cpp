#include "editing/ComboFill.h"

#include "editing/ValueListFile.h"
#include "common/AsciiCase.h"

namespace {

bool startsWithIgnoringAsciiCase(QStringView text, QStringView prefix)
{
    if (prefix.size() > text.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (AsciiCase::lower(text[i].unicode()) != AsciiCase::lower(prefix[i].unicode()))
            return false;
    }
    return true;
}

}  // namespace

int ComboFill::firstStartingWith(const QStringList& entries, QStringView prefix)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (startsWithIgnoringAsciiCase(entries.at(i), prefix))
            return i;
    }
    return -1;
}

ComboFill ComboFill::make(QStringView listText, const QString& captured, EditorMode mode)
{
    ComboFill fill;
    fill.entries = ValueListFile::entries(listText);
    // The record's own value is compared as a whole entry, never split: a value
    // holding a line break still comes back as it was stored.
    if (mode == EditorMode::Change && !captured.isEmpty()) {
        // Changing a record shows its own value: were a longer entry that begins
        // with it selected instead (张三丰 for 张三), saving an unrelated change
        // would quietly rewrite the field.
        fill.selected = int(fill.entries.indexOf(captured));
        if (fill.selected < 0) {
            fill.entries.prepend(captured);
            fill.selected = 0;
        }
        return fill;
    }
    fill.selected = firstStartingWith(fill.entries, captured);
    return fill;
}
