#include "finding/PinyinReadings.h"

#include "finding/PinyinTableData.h"

#include <algorithm>
#include <cstring>

namespace PinyinReadings {

std::span<const unsigned short> of(char32_t character)
{
    using PinyinTableData::Entry;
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
