#include "browser/ListedFlags.h"

#include <algorithm>

namespace {

void setIn(std::vector<qint64>& ids, qint64 id, bool present)
{
    const auto at = std::lower_bound(ids.begin(), ids.end(), id);
    const bool there = at != ids.end() && *at == id;
    if (present && !there)
        ids.insert(at, id);
    else if (!present && there)
        ids.erase(at);
}

}  // namespace

void ListedFlags::clear()
{
    m_arrived.clear();
    m_tracked.clear();
}

void ListedFlags::adopt(std::vector<qint64>&& arrived, std::vector<qint64>&& tracked)
{
    m_arrived = std::move(arrived);
    m_tracked = std::move(tracked);
    for (std::vector<qint64>* ids : {&m_arrived, &m_tracked}) {
        if (!std::is_sorted(ids->begin(), ids->end()))
            std::sort(ids->begin(), ids->end());
    }
}

void ListedFlags::set(qint64 id, bool arrived, bool tracked)
{
    setIn(m_arrived, id, arrived);
    setIn(m_tracked, id, tracked);
}
