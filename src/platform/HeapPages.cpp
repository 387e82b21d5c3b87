#include "platform/HeapPages.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace velled::heappages {

namespace {

#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_HUGEPAGE)
// glibc keeps each heap other than the main one in a reservation of this size, aligned
// to it: usable pages from its start, inaccessible ones after them, made usable a few
// pages at a time as the heap grows.
constexpr std::uintptr_t kThreadHeapSize = std::uintptr_t(2) * 4 * 1024 * 1024 * sizeof(long);

struct Mapping {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    bool usable = false;
};

// The thread heap holding `address`, as its two anonymous mappings: the usable pages
// from the reservation's start and the inaccessible rest up to its end. Nothing when
// the mappings are laid out any other way.
bool threadHeapAt(std::uintptr_t address, std::uintptr_t start, Mapping& used, Mapping& rest)
{
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return false;
    used = {};
    rest = {};
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long from = 0;
        unsigned long to = 0;
        unsigned long offset = 0;
        unsigned long inode = 1;
        char perms[8] = {};
        char device[16] = {};
        if (std::sscanf(line, "%lx-%lx %7s %lx %15s %lu", &from, &to, perms, &offset, device, &inode) != 6)
            continue;
        const bool anonymous = inode == 0 && std::strchr(line, '[') == nullptr && std::strchr(line, '/') == nullptr;
        if (from == start && address < to)
            used = {from, to, anonymous && std::strncmp(perms, "rw-p", 4) == 0};
        else if (used.to != 0 && from == used.to)
            rest = {from, to, !(anonymous && std::strncmp(perms, "---p", 4) == 0)};
        if (from >= start + kThreadHeapSize)
            break;
    }
    std::fclose(maps);
    if (!used.usable)
        return false;
    if (used.to == start + kThreadHeapSize)
        return true;
    return rest.from == used.to && rest.to == start + kThreadHeapSize && !rest.usable;
}
#endif

} // namespace

void preferHugePagesForThisThread()
{
#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    thread_local bool advised = false;
    if (advised)
        return;
    advised = true;
    void* probe = std::malloc(64);
    const auto address = reinterpret_cast<std::uintptr_t>(probe);
    std::free(probe);
    const std::uintptr_t start = address & ~(kThreadHeapSize - 1);
    Mapping used;
    Mapping rest;
    if (!address || !threadHeapAt(address, start, used, rest))
        return;
    // A huge page needs its whole 2 MiB in one usable mapping: the reservation is made
    // usable at once (it takes memory only where touched) and advised as one.
    if (rest.to > rest.from &&
        ::mprotect(reinterpret_cast<void*>(rest.from), rest.to - rest.from, PROT_READ | PROT_WRITE) != 0)
        return;
    ::madvise(reinterpret_cast<void*>(start), kThreadHeapSize, MADV_HUGEPAGE);
#endif
}

void preferHugePages(void* data, long long bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
    const auto from = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(std::max(bytes, 0LL))) & ~(kHugePage - 1);
    if (data && to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void populateForWriting(const void* data, long long bytes)
{
#if defined(__linux__)
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14; older kernels answer EINVAL
#endif
    static const auto kPage = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(data) & ~(kPage - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(std::max(bytes, 0LL));
    if (data && to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace velled::heappages
