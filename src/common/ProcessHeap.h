#pragma once

#include <cstddef>

// How the program's heap gives memory back to the system. The C library's
// allocator serves a large block from its arenas once a block of that size was
// freed, and keeps an arena's pages after a worker has freed what it used
// there: after a first start at a million records (the list's batches, the
// index build on its worker) tens of megabytes would stay with the window for
// good. Both do nothing where the allocator is another.
namespace ProcessHeap {

// Blocks from this size up come straight from the system and go back to it
// when freed: a list's ids, an index's table, a refresh's batches. Above the
// pieces a busy loop asks for, so none of those pays a system call.
inline constexpr size_t largeBlockBytes = 256 * 1024;

// Once, at start, before any other thread runs.
void giveLargeBlocksBack();
// Hands the pages of freed memory in every arena back to the system: after a
// large piece of work is over.
void releaseFreed();

}  // namespace ProcessHeap
