#include "stats/SliceColours.h"

#include <chrono>

SliceColours::SliceColours() : m_ticks(&SliceColours::systemTicks) {}

SliceColours::SliceColours(TickSource ticks) : m_ticks(std::move(ticks))
{
    if (!m_ticks)
        m_ticks = &SliceColours::systemTicks;
}

SliceColours& SliceColours::shared()
{
    static SliceColours colours;
    return colours;
}

void SliceColours::setTickSource(TickSource ticks)
{
    m_ticks = ticks ? std::move(ticks) : TickSource(&SliceColours::systemTicks);
}

quint32 SliceColours::systemTicks()
{
    using namespace std::chrono;
    // Milliseconds since an arbitrary start, wrapping like a 32-bit tick counter.
    return static_cast<quint32>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

quint32 SliceColours::draw(qint64 low, qint64 high)
{
    const quint32 ticks = m_ticks();
    quint32 state = ticks + m_offset;
    m_offset += (state % 256) + 100;

    state = state * 214013u + 2531011u;
    const qint64 r = (state >> 16) & 0x7fff;

    // A span that does not fit (a count so large that low passes high) would
    // divide by zero or go negative; the plain draw keeps the colour in range.
    const qint64 span = high - low + 1;
    const qint64 colour = low + (span > 0 ? r % span : r);
    return static_cast<quint32>(colour) & 0xFFFFFFu;
}
