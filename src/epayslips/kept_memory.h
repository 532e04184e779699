#pragma once
// The allocator's handling of the memory a run of PDF drawing frees.

namespace ems::epayslips {

// While one lives, memory freed by the drawing of a slip stays with the allocator for the next
// slip instead of going back to the system. Without it glibc hands each thread's freed heap
// top, and every block above its mmap threshold, back at once, and the next slip faults the
// same pages in afresh: thousands of times in a month's run, which on a measured machine
// nearly doubled the run. The last one to go restores the allocator's defaults and returns
// what the run kept, once. Holders may overlap (two runs in one program); without glibc it does
// nothing.
class KeptMemory {
public:
    KeptMemory();
    ~KeptMemory();
    KeptMemory(const KeptMemory&) = delete;
    KeptMemory& operator=(const KeptMemory&) = delete;
};

} // namespace ems::epayslips
