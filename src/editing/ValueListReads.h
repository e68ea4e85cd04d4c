#pragma once

#include <QString>
#include <array>

#include "editing/ValueListSource.h"

// The editor's three value lists as read in one go, in the order of its combo
// boxes (主体, 邀约者, 面试人). Read on a worker before the editor opens, so a
// list on the team's server never holds the window.
struct ValueListRead {
    QString text;
    ValueListSource::ReadState state = ValueListSource::ReadState::Read;
};
using ValueListReads = std::array<ValueListRead, 3>;

// Any thread; lists must be safe to read from it (both sources are). After one
// list that is out of reach the others count as out of reach too, unread.
ValueListReads readValueLists(ValueListSource& lists);
