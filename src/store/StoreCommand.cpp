#include "store/StoreCommand.h"

namespace {

// The command alive on this thread, innermost; statements of other threads
// (a list refresh, the index build) are no part of it.
thread_local StoreCommand* current = nullptr;

}  // namespace

StoreCommand::StoreCommand() : m_outer(current)
{
    current = this;
}

StoreCommand::~StoreCommand()
{
    current = m_outer;
}

StoreCommand* StoreCommand::outermost() const
{
    const StoreCommand* command = this;
    while (command->m_outer)
        command = command->m_outer;
    return const_cast<StoreCommand*>(command);
}

bool StoreCommand::lockWaitedOut() const
{
    return outermost()->m_waitedOut;
}

bool StoreCommand::mayWaitForLock()
{
    return !current || !current->lockWaitedOut();
}

void StoreCommand::noteLockWaitedOut()
{
    if (current)
        current->outermost()->m_waitedOut = true;
}
