#include "finding/PinyinReadings.h"

#include "finding/PinyinTableData.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace PinyinReadings {

namespace {

// The basic plane's entries by code point (0: none), so the name pass of quick
// find, which asks for every character of every name, skips the search.
const std::vector<int>& basicPlane()
{
    static const std::vector<int> table = [] {
        std::vector<int> t(0x10000, 0);
        for (int i = 0; i < PinyinTableData::entryCount; ++i) {
            const char32_t c = PinyinTableData::entries[i].codePoint;
            if (c < 0x10000)
                t[c] = i + 1;
        }
        return t;
    }();
    return table;
}

}  // namespace

std::span<const unsigned short> of(char32_t character)
{
    using PinyinTableData::Entry;
    if (character < 0x10000) {
        const int at = basicPlane()[character];
        if (!at)
            return {};
        const Entry& e = PinyinTableData::entries[at - 1];
        return {PinyinTableData::readings + e.first, std::size_t(e.count)};
    }
    const Entry* begin = PinyinTableData::entries;
    const Entry* end = begin + PinyinTableData::entryCount;
    const Entry* found =
        std::lower_bound(begin, end, character, [](const Entry& e, char32_t c) { return e.codePoint < c; });
    if (found == end || found->codePoint != character)
        return {};
    return {PinyinTableData::readings + found->first, std::size_t(found->count)};
}

QLatin1StringView syllable(unsigned short index)
{
    const char* text = PinyinTableData::syllables[index];
    return QLatin1StringView(text, qsizetype(std::strlen(text)));
}

int syllableCount()
{
    return PinyinTableData::syllableCount;
}

} // namespace PinyinReadings
