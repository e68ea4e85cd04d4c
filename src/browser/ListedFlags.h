#pragma once

#include <QtGlobal>
#include <vector>

// The listed records counted by the statistics line ("到岗" and "录用" set), by
// id, so a record a colleague changed can be counted again without reading the
// whole list. Each set is kept sorted.
class ListedFlags {
public:
    void clear();
    // From a walk: ids in any order.
    void adopt(std::vector<qint64>&& arrived, std::vector<qint64>&& tracked);
    struct Flags {
        qint64 id = 0;
        bool arrived = false;
        bool tracked = false;
    };
    // Records' flags as they are now (false, false for one no longer listed),
    // in one pass however many there are.
    void set(const std::vector<Flags>& records);

    int arrived() const { return int(m_arrived.size()); }
    int tracked() const { return int(m_tracked.size()); }

private:
    std::vector<qint64> m_arrived;
    std::vector<qint64> m_tracked;
};
