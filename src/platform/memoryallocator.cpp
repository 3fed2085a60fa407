/*
 * Gives glibc's allocator its two fixed thresholds; elsewhere the call does nothing.
 */
#include "platform/memoryallocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ConfigureMemoryAllocator() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, int(kMapThresholdBytes));
    mallopt(M_TRIM_THRESHOLD, int(kTrimThresholdBytes));
#endif
}
