#include "store/ChangeCommand.h"

namespace {

// A command name is a literal that outlives every scope, so a pointer is enough.
thread_local const char* innermost = nullptr;

}  // namespace

ChangeCommand::Scope::Scope(const char* command) : m_outer(innermost)
{
    innermost = command;
}

ChangeCommand::Scope::~Scope()
{
    innermost = m_outer;
}

const char* ChangeCommand::current()
{
    return innermost ? innermost : other;
}
