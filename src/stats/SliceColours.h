#pragma once

#include <functional>

#include <QtGlobal>

// Slice colours: a number from a lower to an upper bound drawn from a 15-bit
// generator that is seeded afresh from the millisecond tick count for every
// colour. A running offset keeps two seedings in the same millisecond apart.
// The result is read as 0x00BBGGRR.
class SliceColours {
public:
    using TickSource = std::function<quint32()>;

    SliceColours();
    explicit SliceColours(TickSource ticks);

    // The one generator of the program run: its offset lives as long as the program.
    static SliceColours& shared();

    // Tests pin the ticks; an empty function returns to the system's tick count.
    void setTickSource(TickSource ticks);
    quint32 offset() const { return m_offset; }

    // A colour from low to low + 32767 (low < high).
    quint32 draw(qint64 low, qint64 high);

    static quint32 systemTicks();

private:
    TickSource m_ticks;
    quint32 m_offset = 0;
};
