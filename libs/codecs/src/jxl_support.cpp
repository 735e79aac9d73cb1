#include "jxl_support.h"

#include <cstdlib>
#include <cstring>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

namespace zorva::codecs::jxl {

namespace {
// Each block starts with its size, so that a release knows what it gives back; the header
// keeps malloc's alignment.
constexpr std::size_t HEADER = alignof(std::max_align_t);
}  // namespace

JxlMemoryManager MemoryTracker::manager() noexcept { return JxlMemoryManager{this, &alloc, &release}; }

void* MemoryTracker::alloc(void* opaque, std::size_t size) {
    auto* t = static_cast<MemoryTracker*>(opaque);
    if (size > t->limit_) {
        t->refused_.store(true);
        return nullptr;
    }
    std::uint64_t used = t->used_.load();
    do {
        if (used + size > t->limit_) {
            t->refused_.store(true);
            return nullptr;
        }
    } while (!t->used_.compare_exchange_weak(used, used + size));
    auto* block = static_cast<unsigned char*>(std::malloc(size + HEADER));
    if (!block) {
        t->used_.fetch_sub(size);
        return nullptr;
    }
    std::memcpy(block, &size, sizeof size);
    return block + HEADER;
}

void MemoryTracker::release(void* opaque, void* address) {
    if (!address) return;
    auto* block = static_cast<unsigned char*>(address) - HEADER;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    static_cast<MemoryTracker*>(opaque)->used_.fetch_sub(size);
    std::free(block);
}

JxlParallelRetCode run_parallel(void*, void* jpegxl_opaque, JxlParallelRunInit init, JxlParallelRunFunction func,
                                std::uint32_t start, std::uint32_t end) {
    const auto threads = static_cast<std::size_t>(oneapi::tbb::this_task_arena::max_concurrency());
    if (const JxlParallelRetCode r = init(jpegxl_opaque, threads); r != 0) return r;
    oneapi::tbb::task_group_context context(oneapi::tbb::task_group_context::isolated);
    oneapi::tbb::parallel_for(
        oneapi::tbb::blocked_range<std::uint32_t>(start, end),
        [&](const oneapi::tbb::blocked_range<std::uint32_t>& r) {
            const auto id = static_cast<std::size_t>(oneapi::tbb::this_task_arena::current_thread_index());
            for (std::uint32_t v = r.begin(); v != r.end(); ++v) func(jpegxl_opaque, v, id);
        },
        oneapi::tbb::auto_partitioner(), context);
    return 0;
}

}  // namespace zorva::codecs::jxl
