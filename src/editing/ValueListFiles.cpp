/*
 * Builds the path from the list name on each call and leaves the work to ValueListFile; a file
 * that cannot be opened still reports Read.
 */
#include "editing/ValueListFiles.h"

#include "editing/ValueListFile.h"

QString ValueListFiles::read(const QString& listName, ReadState* state)
{
    bool tooLarge = false;
    const QString text = ValueListFile::read(ValueListFile::path(m_programDir, listName), &tooLarge);
    if (state)
        *state = tooLarge ? ReadState::TooLarge : ReadState::Read;
    return text;
}

bool ValueListFiles::write(const QString& listName, QStringView text)
{
    return ValueListFile::write(ValueListFile::path(m_programDir, listName), text);
}
