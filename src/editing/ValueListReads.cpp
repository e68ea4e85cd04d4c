#include "editing/ValueListReads.h"

#include "editing/ValueListFile.h"

ValueListReads readValueLists(ValueListSource& lists)
{
    ValueListReads reads;
    const QStringList names = ValueListFile::listNames();
    bool outOfReach = false;
    for (size_t box = 0; box < reads.size(); ++box) {
        // One list out of reach (the team's server gone, its table missing) tells
        // for the others: each would wait out the server's deadline again.
        if (outOfReach) {
            reads[box].state = ValueListSource::ReadState::Unreadable;
            continue;
        }
        reads[box].text = lists.read(names.at(qsizetype(box)), &reads[box].state);
        outOfReach = reads[box].state == ValueListSource::ReadState::Unreadable;
    }
    return reads;
}
