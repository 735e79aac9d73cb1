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

// A block of a few MiB freed after a larger one, mapped on its own, was: left to itself the
// allocator has raised its trim threshold past it and keeps the block's memory in the heap;
// settled, the heap gives it back.
TEST(SettleAllocator, AFreedBlockGoesBackAfterALargerMappedOneWasFreed) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's own allocator serves new and delete";
#endif
    const auto after_large_free = [](bool settle) {
        return zorva_test::in_child([settle](std::string& out) {
            // Through volatile pointers, so that no call is left out.
            void* (*volatile allocate)(std::size_t) = std::malloc;
            void (*volatile release)(void*) = std::free;
            if (settle) zorva::sysmem::settle_allocator();
            release(allocate(std::size_t{24} << 20));
            const std::size_t before = mallinfo2().arena;
            constexpr std::size_t block = std::size_t{8} << 20;
            release(allocate(block));
            out += mallinfo2().arena - before >= block ? "kept" : "given back";
        });
    };
    EXPECT_EQ(after_large_free(false), "kept");
    EXPECT_EQ(after_large_free(true), "given back");
}

}  // namespace
