#include "editing/ValueListReads.h"

#include "editing/ValueListFile.h"

ValueListReads readValueLists(ValueListSource& lists)
{
    ValueListReads reads;
    const QStringList names = ValueListFile::listNames();
    for (size_t box = 0; box < reads.size(); ++box)
        reads[box].text = lists.read(names.at(qsizetype(box)), &reads[box].state);
    return reads;
}
