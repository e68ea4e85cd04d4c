#pragma once

#include <QString>
#include <QStringView>

// Where the three value lists live: the files beside the program, or the team's
// database. The value-list window and the editor see only this, so both places
// keep the same rules: a list is one text whose entries are separated by CR LF,
// read whole, replaced whole, and refused when its GBK form is over 1 MB.
class ValueListSource {
public:
    enum class ReadState {
        Read,        // the list's text, empty for a list never saved
        TooLarge,    // over ValueListFile::maxFileBytes: not read, the user is told
        Unreadable,  // there but out of reach now (a lost connection, say)
    };

    virtual ~ValueListSource() = default;

    // The list's whole text; empty unless *state is Read. A list out of reach must
    // not pass for an empty one: saving the empty window would replace it.
    virtual QString read(const QString& listName, ReadState* state = nullptr) = 0;
    // Replaces the list's whole text, nothing added. False when it was not
    // written; the old list then stays as it was.
    virtual bool write(const QString& listName, QStringView text) = 0;
};
