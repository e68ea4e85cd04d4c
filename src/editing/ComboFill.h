#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include "editing/EditorInput.h"

// What one of the editor's combo boxes shows: the entries of its value list and
// the entry selected for the value captured from the record.
struct ComboFill {
    QStringList entries;
    int selected = -1;  // -1: nothing selected, the box's text stays empty

    // Change mode with a value: the entry equal to it is selected, and a value the
    // list lacks is put first and selected (the file is not touched), so the box
    // shows the record's own value. Otherwise the selection is the first entry
    // that begins with the captured value, ASCII letters compared without case;
    // an empty value therefore selects the first entry.
    static ComboFill make(QStringView listText, const QString& captured, EditorMode mode);

    // The first entry beginning with prefix, ASCII case ignored; -1 for none.
    static int firstStartingWith(const QStringList& entries, QStringView prefix);
};
