/*
 * Checks against the kernel's own account of the process, /proc/self/smaps, that huge page advice
 * reaches the intended memory and stops there. One test advises a worker thread's malloc heap, the
 * other a single large block; both pass an address to mappingOf and judge the range and flags it
 * returns. Each asks canAdvise first, since a sanitizer's heap or a kernel without the feature
 * leaves nothing to measure.
 */
#include "platform/HeapPages.h"

#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace velled;

namespace {

// The range is half open: `to` is the first address past it. All defaults mean that smaps could
// not be opened or that no mapping held the address.
struct MappingFlags {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    QByteArray perms;
    bool hugePages = false;
};

// The mapping holding `address`, as /proc/self/smaps describes it.
MappingFlags mappingOf(const void* address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = smaps.readAll();
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    MappingFlags found;
    bool inside = false;
    for (const QByteArray& line : text.split('\n')) {
        // A header such as "7f10-7f20 rw-p" has a dash before its first space. An attribute such
        // as "Size: 64 kB" has none, so fromOk stays false and the line is not taken for a header.
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        bool fromOk = false;
        bool toOk = false;
        const std::uintptr_t from = dash > 0 && dash < space ? line.left(dash).toULongLong(&fromOk, 16) : 0;
        const std::uintptr_t to = fromOk ? line.mid(dash + 1, space - dash - 1).toULongLong(&toOk, 16) : 0;
        if (fromOk && toOk) {
            // The next header ends the wanted mapping; flags read after it would belong to another
            // one.
            if (inside)
                break;
            inside = at >= from && at < to;
            if (inside)
                found = {from, to, line.mid(space + 1, 4), false};
        } else if (inside && line.startsWith("VmFlags:")) {
            found.hugePages = line.contains(" hg");
        }
    }
    return found;
}

// Under a sanitizer the heap is the sanitizer's own, which nothing here advises.
bool canAdvise()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return QFileInfo::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
#endif
}

// A thread's heap is advised as one usable mapping and keeps serving allocations; the
// main thread's heap and an unrelated mapping are left as they were.
TEST(HeapPages, AThreadHeapIsAdvisedWholeAndKeepsWorking)
{
    if (!canAdvise())
        GTEST_SKIP() << "no transparent huge pages, or a sanitizer's heap";

    const MappingFlags mainBefore = mappingOf(std::malloc(64));
    heappages::preferHugePagesForThisThread();
    void* mainBlock = std::malloc(64);
    const MappingFlags mainAfter = mappingOf(mainBlock);
    std::free(mainBlock);
    EXPECT_EQ(mainAfter.hugePages, mainBefore.hugePages) << "the main heap is left alone";

    MappingFlags heap;
    bool allThere = true;
    std::thread worker([&] {
        heappages::preferHugePagesForThisThread();
        heappages::preferHugePagesForThisThread(); // a second call changes nothing
        // More than the heap held at first, written and read back.
        std::vector<char*> blocks;
        // 40000 blocks of 200 bytes make 8,000,000 bytes, yet each is small enough for glibc to
        // serve from the thread's heap and not from a mapping of its own.
        for (int i = 0; i < 40000; ++i) {
            char* block = static_cast<char*>(std::malloc(200));
            // The mask keeps the pattern within 0 to 127, so it compares equal whether char is
            // signed or not: block 200 holds 72.
            std::memset(block, i & 0x7f, 200);
            blocks.push_back(block);
        }
        // Looked up while the blocks are still held, as freeing them may let malloc shrink the
        // heap.
        heap = mappingOf(blocks.back());
        for (int i = 0; i < int(blocks.size()); ++i) {
            allThere = allThere && blocks[i][0] == char(i & 0x7f) && blocks[i][199] == char(i & 0x7f);
            std::free(blocks[i]);
        }
    });
    worker.join();
    EXPECT_TRUE(allThere);
    EXPECT_EQ(heap.perms, "rw-p");
    EXPECT_TRUE(heap.hugePages);
    EXPECT_EQ(heap.to - heap.from, std::uintptr_t(64) * 1024 * 1024) << "the whole reservation, usable";
    EXPECT_EQ(heap.from % (std::uintptr_t(64) * 1024 * 1024), 0u);
}

TEST(HeapPages, ALargeBlockIsAdvisedInsideItsOwnBounds)
{
    if (!canAdvise())
        GTEST_SKIP() << "no transparent huge pages, or a sanitizer's heap";
    constexpr long long bytes = 8 * 1024 * 1024;
    char* block = static_cast<char*>(std::malloc(bytes));
    ASSERT_TRUE(block);
    heappages::preferHugePages(block, bytes);
    std::memset(block, 1, bytes);
    // The middle is looked up because the block's ends need not fall on huge page boundaries. The
    // kernel splits a mapping where flags differ, so the range found can be narrower than the
    // block.
    const MappingFlags inner = mappingOf(block + bytes / 2);
    EXPECT_TRUE(inner.hugePages);
    EXPECT_GE(inner.from, reinterpret_cast<std::uintptr_t>(block)) << "nothing before the block";
    EXPECT_LE(inner.to, reinterpret_cast<std::uintptr_t>(block) + bytes) << "nothing after it";
    std::free(block);
    // Nothing to advise: no block, no size, less than a huge page.
    heappages::preferHugePages(nullptr, bytes);
    char small[64];
    heappages::preferHugePages(small, sizeof small);
    heappages::preferHugePages(small, -1);
}

} // namespace
