#include "epayslips/kept_memory.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ems::epayslips {

namespace {

std::mutex holders_lock;
int holders = 0;

#if defined(__GLIBC__)
// Free memory a thread's heap may keep at its top: above what one slip's drawing uses on a
// worker, far below what would matter on a machine that draws thousands of them.
constexpr int kept_top = 64 << 20;
// Blocks up to this size come from the heap, where they are kept, not from mmap, which returns
// each on free; glibc's own limit for the setting.
constexpr int heap_blocks_up_to = 32 << 20;
// glibc's defaults, restored afterwards.
constexpr int default_threshold = 128 << 10;
#endif

} // namespace

KeptMemory::KeptMemory() {
    std::lock_guard<std::mutex> hold(holders_lock);
    if (holders++ > 0)
        return;
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, kept_top);
    mallopt(M_MMAP_THRESHOLD, heap_blocks_up_to);
#endif
}

KeptMemory::~KeptMemory() {
    std::lock_guard<std::mutex> hold(holders_lock);
    if (--holders > 0)
        return;
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, default_threshold);
    mallopt(M_MMAP_THRESHOLD, default_threshold);
    malloc_trim(0);
#endif
}

} // namespace ems::epayslips
