#include "common/ProcessHeap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ProcessHeap {

void giveLargeBlocksBack()
{
#if defined(__GLIBC__)
    // A fixed threshold also ends the allocator's own raising of it after each
    // large block freed.
    mallopt(M_MMAP_THRESHOLD, int(largeBlockBytes));
#endif
}

void releaseFreed()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace ProcessHeap
