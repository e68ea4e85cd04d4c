#pragma once

// The readings table that MakePinyinTable generates at build time.
namespace PinyinTableData {

struct Entry {
    char32_t codePoint;
    int first;  // index of its first reading in readings[]
    int count;
};

extern const char* const syllables[];
extern const int syllableCount;
extern const Entry entries[];  // sorted by codePoint
extern const int entryCount;
extern const unsigned short readings[];  // indexes into syllables[]

} // namespace PinyinTableData
