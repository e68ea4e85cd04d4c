#pragma once

#include <QString>
#include <QtGlobal>

// One slice of the proportion chart. The colour keeps the 0x00BBGGRR layout
// (red in the lowest byte) in which the slice colours are drawn.
struct ChartItem {
    static constexpr quint32 newItemColour = 0x0A0AC8;  // RGB(200, 10, 10)

    QString name;
    quint32 colour = newItemColour;
    double value = 0.0;

    bool operator==(const ChartItem&) const = default;
};
