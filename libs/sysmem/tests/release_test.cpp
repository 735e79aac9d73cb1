#include "zorva/sysmem/release.h"

#include <malloc.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "in_child.h"
#include "zorva/sysmem/allocator.h"
#include "zorva/base/large_pages.h"

namespace {

// Resident bytes of this process.
long resident_bytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

TEST(ReleaseFreeMemory, FreedSmallBlocksGoBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's own allocator serves new and delete and keeps what is freed (in quarantine "
                    "or for reuse): the C library's heap that release_free_memory trims holds none of it";
#endif
    // In a child: the allocator's state of the test program is left alone.
    const std::string seen = zorva_test::in_child([](std::string& out) {
        constexpr std::size_t count = 200'000, size = 1000;  // about 200 MB below the mmap threshold
        std::vector<std::unique_ptr<char[]>> blocks;
        blocks.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            blocks.emplace_back(new char[size]);
            for (std::size_t j = 0; j < size; j += 512) blocks.back()[j] = static_cast<char>(j);
        }
        // The last block stays, so the heap's top is not free and nothing is trimmed by itself.
        auto keep = std::move(blocks.back());
        blocks.pop_back();
        blocks.clear();
        blocks.shrink_to_fit();
        const long before = resident_bytes();
        zorva::sysmem::release_free_memory();
        const long after = resident_bytes();
        out += before - after > 150'000'000 ? "released" : "kept " + std::to_string(before) + " -> " + std::to_string(after);
    });
    EXPECT_EQ(seen, "released");
}

TEST(ReleaseFreeMemory, LargeBuffersKeptForReuseGoBackToTheSystem) {
    const std::string seen = zorva_test::in_child([](std::string& out) {
        constexpr std::size_t size = std::size_t{160} << 20;
        void* buffer = zorva::base::allocate_large(size);
        for (std::size_t i = 0; i < size; i += 4096) static_cast<char*>(buffer)[i] = 1;
        zorva::base::deallocate_large(buffer, size);  // kept, its pages still in place
        const long before = resident_bytes();
        zorva::sysmem::release_free_memory();
        const long after = resident_bytes();
        out += before - after > 150'000'000 ? "released" : "kept " + std::to_string(before) + " -> " + std::to_string(after);
    });
    EXPECT_EQ(seen, "released");
}

// A block of a few MiB made after a larger one was freed: left to itself the allocator has
// raised its threshold past it and serves it from a heap; settled, it is mapped on its own and
// goes back to the system when freed.
TEST(SettleAllocator, BlocksFromTheThresholdUpAreMappedAfterALargerOneWasFreed) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's own allocator serves new and delete";
#endif
    const auto mapped_after_large_free = [](bool settle) {
        return zorva_test::in_child([settle](std::string& out) {
            // Through volatile pointers, so that no call is left out.
            void* (*volatile allocate)(std::size_t) = std::malloc;
            void (*volatile release)(void*) = std::free;
            if (settle) zorva::sysmem::settle_allocator();
            release(allocate(std::size_t{24} << 20));
            const std::size_t before = mallinfo2().hblkhd;
            void* block = allocate(zorva::sysmem::MAPPED_BLOCK_BYTES * 2);
            const std::size_t during = mallinfo2().hblkhd;
            release(block);
            out += during - before >= zorva::sysmem::MAPPED_BLOCK_BYTES * 2 ? "mapped" : "in a heap";
        });
    };
    EXPECT_EQ(mapped_after_large_free(false), "in a heap");
    EXPECT_EQ(mapped_after_large_free(true), "mapped");
}

}  // namespace
