/*
 * Keeps engine pointers it does not own and tells, under one mutex, whether a server process
 * belongs to any of them.
 */
#include "store/OwnConnections.h"

#include <QMutexLocker>
#include <algorithm>

#include "store/StoreEngine.h"

void OwnConnections::add(const StoreEngine* engine)
{
    QMutexLocker lock(&m_lock);
    m_engines.push_back(engine);
}

// Must run before the engine is destroyed: serves() calls through the stored pointers.
void OwnConnections::remove(const StoreEngine* engine)
{
    QMutexLocker lock(&m_lock);
    m_engines.erase(std::remove(m_engines.begin(), m_engines.end(), engine), m_engines.end());
}

bool OwnConnections::serves(int serverProcess) const
{
    QMutexLocker lock(&m_lock);
    return std::any_of(m_engines.begin(), m_engines.end(),
                       [serverProcess](const StoreEngine* engine) { return engine->serverProcess() == serverProcess; });
}
