#pragma once

namespace velled::heappages {

// Asks the kernel to back the heap the calling thread allocates from with huge pages,
// once per thread. A scan that builds tens of thousands of small strings otherwise takes
// one page fault for every 4 KiB of fresh heap, and those faults can cost more than
// reading the notes. Only the per-thread heaps of the C library are advised (the main
// thread's heap grows piecewise and is left as it is); where the kernel has no huge
// pages, or the heap is not of that kind, nothing happens.
void preferHugePagesForThisThread();

// The same for one large block not yet written to (a list reserved at its full size):
// the whole 2 MiB pages inside it.
void preferHugePages(void* data, long long bytes);

// Backs a block about to be written over with memory in one call, instead of one page
// fault for each 4 KiB the first writes touch (a window's fresh pixels, a megabyte at
// a time). The contents stay as they are; where the kernel cannot, nothing happens.
void populateForWriting(const void* data, long long bytes);

} // namespace velled::heappages
