#include "zorva/base/large_pages.h"
#include "zorva/base/discard_pages.h"
#include "zorva/base/large_pages_scope.h"
#include "zorva/base/zeroed_vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zorva::base {
namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

TEST(LargePages, AGivenBackBufferOfTheSameSizeIsHandedOutAgain) {
    void* a = allocate_large(24 * MiB);
    std::memset(a, 7, 24 * MiB);
    deallocate_large(a, 24 * MiB);
    // Sizes are rounded to 2 MiB: a request within the same rounding takes it.
    void* b = allocate_large(24 * MiB - 100);
    EXPECT_EQ(a, b);
    // Another size does not.
    void* c = allocate_large(26 * MiB);
    EXPECT_NE(c, a);
    deallocate_large(b, 24 * MiB - 100);
    deallocate_large(c, 26 * MiB);
}

TEST(LargePages, TheFreeListIsBounded) {
    // More buffers than are kept, each marked before it is given back: a buffer handed out
    // again still holds its mark, a fresh mapping reads zero. The last ones given back are kept.
    constexpr std::size_t n = LARGE_BUFFERS_KEPT + 3;
    std::vector<void*> first;
    for (std::size_t i = 0; i < n; ++i) first.push_back(allocate_large(4 * MiB));
    for (std::size_t i = 0; i < n; ++i) {
        *static_cast<unsigned char*>(first[i]) = static_cast<unsigned char>(i + 1);
        deallocate_large(first[i], 4 * MiB);
    }
    std::vector<void*> again;
    std::set<int> marks;
    for (std::size_t i = 0; i < n; ++i) {
        again.push_back(allocate_large(4 * MiB));
        if (const int mark = *static_cast<unsigned char*>(again.back())) marks.insert(mark);
    }
    EXPECT_EQ(marks.size(), LARGE_BUFFERS_KEPT);
    EXPECT_EQ(*marks.begin(), static_cast<int>(n - LARGE_BUFFERS_KEPT + 1));
    for (void* p : again) deallocate_large(p, 4 * MiB);

    // A buffer larger than the whole allowance is never kept, and is still given back whole.
    const std::size_t huge = LARGE_BUFFERS_KEPT_BYTES + 2 * MiB;
    void* big = allocate_large(huge);
    static_cast<char*>(big)[huge - 1] = 1;
    deallocate_large(big, huge);
}

TEST(LargePages, ReleasingEmptiesTheFreeList) {
    // A kept buffer still holds its mark when handed out again; after the release the same
    // request is a fresh mapping, which reads zero.
    constexpr std::size_t size = 6 * MiB;
    void* a = allocate_large(size);
    std::memset(a, 9, size);
    deallocate_large(a, size);
    void* b = allocate_large(size);
    EXPECT_EQ(*static_cast<unsigned char*>(b), 9);
    deallocate_large(b, size);

    release_large_buffers();
    void* c = allocate_large(size);
    EXPECT_EQ(static_cast<unsigned char*>(c)[0], 0);
    EXPECT_EQ(static_cast<unsigned char*>(c)[size - 1], 0);
    deallocate_large(c, size);
    release_large_buffers();
    release_large_buffers();  // nothing kept: nothing to do
}

// Inside the scope a buffer given back is unmapped: the same request is a fresh mapping that
// reads zero. Scopes nest, and after the last one ends buffers are kept again; another thread
// keeps its buffers meanwhile.
TEST(LargePages, AOneOffScopeKeepsNothingOnItsThread) {
    constexpr std::size_t size = 10 * MiB;
    release_large_buffers();
    const auto marked_again = [&] {
        void* a = allocate_large(size);
        std::memset(a, 5, size);
        deallocate_large(a, size);
        void* b = allocate_large(size);
        const bool kept = static_cast<unsigned char*>(b)[size - 1] == 5;
        deallocate_large(b, size);
        release_large_buffers();
        return kept;
    };
    {
        const KeepNoLargeBuffers outer;
        {
            const KeepNoLargeBuffers inner;
            EXPECT_FALSE(marked_again());
        }
        EXPECT_FALSE(marked_again());
        bool other = false;
        std::thread([&] { other = marked_again(); }).join();
        EXPECT_TRUE(other);
    }
    EXPECT_TRUE(marked_again());
}

#if defined(__linux__)
// Whether the mapping holding `p` asked for huge pages ("hg" among its flags in smaps).
bool huge_pages_asked(const void* p) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t begin = 0, end = 0;
        char dash = 0;
        if (std::istringstream range(line); range >> std::hex >> begin >> dash >> end && dash == '-') {
            inside = begin <= at && at < end;
            continue;
        }
        if (!inside || !line.starts_with("VmFlags:")) continue;
        std::istringstream flags(line.substr(8));
        for (std::string flag; flags >> flag;)
            if (flag == "hg") return true;
        return false;
    }
    ADD_FAILURE() << "no mapping holds " << p;
    return false;
}

// Fresh buffers ask for huge pages but inside the scope, on its thread only and until the last
// nested one ends; a buffer kept on the free list comes back as it was mapped.
TEST(LargePages, APictureWantedAtOnceMapsSmallPages) {
    constexpr std::size_t size = 16 * MiB;
    const auto fresh_asks = [] {
        release_large_buffers();
        void* p = allocate_large(size);
        const bool asked = huge_pages_asked(static_cast<char*>(p) + size / 2);
        deallocate_large(p, size);
        release_large_buffers();
        return asked;
    };
    EXPECT_TRUE(fresh_asks());
    {
        const NoFreshHugePages outer;
        {
            const NoFreshHugePages inner;
            EXPECT_FALSE(fresh_asks());
        }
        EXPECT_FALSE(fresh_asks());
        bool other = false;
        std::thread([&] { other = fresh_asks(); }).join();
        EXPECT_TRUE(other);
    }
    EXPECT_TRUE(fresh_asks());

    void* kept = allocate_large(size);
    deallocate_large(kept, size);
    {
        const NoFreshHugePages small;
        void* again = allocate_large(size);
        EXPECT_EQ(again, kept);
        EXPECT_TRUE(huge_pages_asked(static_cast<char*>(again) + size / 2));
        deallocate_large(again, size);
    }
    release_large_buffers();
}
#endif

// The profiling counts: what is handed out, what stays mapped (the buffers kept for reuse
// included) and the peak, which a step inside another resets and raises back.
TEST(LargePages, UseCountsHeldBuffersAndNestedPeaks) {
    release_large_buffers();
    const std::size_t size = 8 * MiB;
    const LargeBufferUse start = large_buffer_use();
    const std::uint64_t outer = reset_large_buffer_peak();
    void* a = allocate_large(size);
    EXPECT_EQ(large_buffer_use().allocated - start.allocated, size);
    EXPECT_EQ(large_buffer_use().held - start.held, size);
    EXPECT_EQ(large_buffer_use().peak, start.held + size);
    deallocate_large(a, size);
    EXPECT_EQ(large_buffer_use().held - start.held, size) << "a buffer kept for reuse stays held";

    const std::uint64_t before_inner = reset_large_buffer_peak();
    EXPECT_EQ(before_inner, start.held + size);
    void* b = allocate_large(size);
    EXPECT_EQ(large_buffer_use().held - start.held, size) << "taken from the free list";
    EXPECT_EQ(large_buffer_use().allocated - start.allocated, 2 * size);
    void* c = allocate_large(size);
    const std::uint64_t inner = reset_large_buffer_peak();
    EXPECT_EQ(inner, start.held + 2 * size);
    raise_large_buffer_peak(std::max(before_inner, inner));

    deallocate_large(b, size);
    deallocate_large(c, size);
    release_large_buffers();
    EXPECT_EQ(large_buffer_use().held, start.held);
    EXPECT_EQ(large_buffer_use().peak, start.held + 2 * size) << "the outer step sees the inner one's peak";
    raise_large_buffer_peak(outer);
}

TEST(LargePages, SparseMappingsReadAsZero) {
    const std::size_t len = 64 * MiB;
    auto* p = static_cast<unsigned char*>(map_sparse(len));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[len / 2], 0);
    p[len - 1] = 5;
    EXPECT_EQ(p[len - 1], 5);
    unmap_sparse(p, len);
    EXPECT_EQ(map_sparse(0), nullptr);
}

// Only whole pages inside the range go: bytes of the pages it starts and ends in keep their
// values, the rest read as zero, and the buffer is still there to write and give back.
TEST(LargePages, DiscardedPagesReadAsZeroAndTheirNeighboursKeepTheirBytes) {
    const std::size_t len = 8 * MiB, from = 3 * MiB + 100, to = 6 * MiB + 300;
    auto* p = static_cast<unsigned char*>(allocate_large(len));
    std::memset(p, 9, len);
    discard_pages(p + from, to - from);
    const std::size_t first = (from + 4095) / 4096 * 4096, end = to / 4096 * 4096;
    for (std::size_t i = 0; i < len; i += 97)
        ASSERT_EQ(p[i], i >= first && i < end ? 0 : 9) << "byte " << i;
    for (std::size_t i : {first - 1, first, end - 1, end}) EXPECT_EQ(p[i], i >= first && i < end ? 0 : 9) << i;
    discard_pages(p + 10, 100);  // within one page: nothing
    EXPECT_EQ(p[10], 9);
    p[first] = 4;
    EXPECT_EQ(p[first], 4);
    deallocate_large(p, len);
}

TEST(LargePages, ScratchVectorsAboveAMebibyteComeFromTheFreeList) {
    const void* first = nullptr;
    {
        ScratchVec<float> v(2 * MiB);
        first = v.data();
    }
    ScratchVec<float> w(2 * MiB);
    EXPECT_EQ(w.data(), first);
}

// Pages touched ahead on the pool, then zero-filled: sizes below the parallel path, at it, in
// the heap's own range and ending mid-page, of one- and two-byte elements, each where a dirty
// buffer of its size was just let go.
TEST(LargePages, ZeroedVectorsHoldExactlyTheirZeros) {
    for (const std::size_t bytes : {std::size_t{0}, std::size_t{1000}, PARALLEL_TOUCH_BYTES, 2 * MiB + 6,
                                    LARGE_BUFFER_BYTES, 9 * MiB + 6}) {
        {
            std::vector<unsigned char> dirty(bytes, 0xAB);
            asm volatile("" : : "g"(dirty.data()) : "memory");
        }
        const auto small = zeroed_vector<unsigned char>(bytes);
        ASSERT_EQ(small.size(), bytes);
        EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](unsigned char v) { return v == 0; })) << bytes;
        const auto wide = zeroed_vector<std::uint16_t>(bytes / 2);
        ASSERT_EQ(wide.size(), bytes / 2);
        EXPECT_TRUE(std::all_of(wide.begin(), wide.end(), [](std::uint16_t v) { return v == 0; })) << bytes;
    }
}

}  // namespace
}  // namespace zorva::base
