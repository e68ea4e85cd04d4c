#include "common/Clock.h"

namespace {
QDateTime s_pinned;
}

QDateTime Clock::now()
{
    return s_pinned.isValid() ? s_pinned : QDateTime::currentDateTime();
}

bool Clock::isPinned()
{
    return s_pinned.isValid();
}

void Clock::pin(const QDateTime& fixed)
{
    s_pinned = fixed;
}
