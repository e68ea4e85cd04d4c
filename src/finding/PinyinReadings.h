#pragma once

#include <QLatin1StringView>

#include <span>

// Every Mandarin reading of a character, tones dropped and ü written v, as
// Unihan lists them (a character with several readings has them all: 单 chan,
// dan, shan).
namespace PinyinReadings {

// Indexes into syllable(); empty for a character without a reading.
std::span<const unsigned short> of(char32_t character);
QLatin1StringView syllable(unsigned short index);
int syllableCount();

} // namespace PinyinReadings
