#pragma once

#include <QMutex>
#include <vector>

class StoreEngine;

// The team server connections this program holds (the window's, an import's
// own), shared by the stores opened alike, so that a change notice can be told
// for the program's own write whichever of them made it.
class OwnConnections {
public:
    void add(const StoreEngine* engine);
    void remove(const StoreEngine* engine);
    // True when serverProcess serves one of them now (a reconnect changes it).
    bool serves(int serverProcess) const;

private:
    mutable QMutex m_lock;
    std::vector<const StoreEngine*> m_engines;
};
