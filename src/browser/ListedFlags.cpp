#include "browser/ListedFlags.h"

#include <algorithm>

namespace {

// ids without those of changed (sorted), with added (sorted) merged in.
void setIn(std::vector<qint64>& ids, const std::vector<qint64>& changed, std::vector<qint64>&& added)
{
    // Erasing first keeps an id from entering twice: 2, 5, 8 with 5 and 8 changed and 8 added
    // shrinks to 2, then becomes 2, 8.
    std::erase_if(ids, [&changed](qint64 id) { return std::binary_search(changed.begin(), changed.end(), id); });
    const auto middle = ids.insert(ids.end(), added.begin(), added.end());
    std::inplace_merge(ids.begin(), middle, ids.end());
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
        // Kept for the list's life: the walk's spare room (up to half again,
        // megabytes at a million records) is given back.
        ids->shrink_to_fit();
    }
}

void ListedFlags::set(const std::vector<Flags>& records)
{
    std::vector<qint64> changed;
    std::vector<qint64> arrived;
    std::vector<qint64> tracked;
    for (const Flags& record : records) {
        changed.push_back(record.id);
        if (record.arrived)
            arrived.push_back(record.id);
        if (record.tracked)
            tracked.push_back(record.id);
    }
    // A record given twice must count once, and setIn() needs its inputs sorted.
    for (std::vector<qint64>* ids : {&changed, &arrived, &tracked}) {
        std::sort(ids->begin(), ids->end());
        ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
    }
    setIn(m_arrived, changed, std::move(arrived));
    setIn(m_tracked, changed, std::move(tracked));
}
