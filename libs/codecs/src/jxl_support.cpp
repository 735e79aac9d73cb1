/*
 * Gives libjxl a memory manager that counts its allocations against a limit, and a parallel runner
 * built on base::par_for. The manager carries the tracker's own address, so the tracker must stay
 * in place and outlive the blocks it handed out.
 */
#include "zorva/codecs/jxl_support.h"

#include <cstdlib>
#include <cstring>

#include "zorva/base/parallel.h"

namespace zorva::codecs::jxl {

namespace {
// Each block starts with its size, so that a release knows what it gives back; the header
// keeps malloc's alignment.
constexpr std::size_t HEADER = alignof(std::max_align_t);
}  // namespace

JxlMemoryManager MemoryTracker::manager() noexcept { return JxlMemoryManager{this, &alloc, &release}; }

// Saturates at UINT64_MAX instead of wrapping to a small limit.
void MemoryTracker::raise_limit(std::uint64_t more) noexcept {
    const std::uint64_t now = limit_.load();
    limit_.store(now > UINT64_MAX - more ? UINT64_MAX : now + more);
}

void* MemoryTracker::alloc(void* opaque, std::size_t size) {
    auto* t = static_cast<MemoryTracker*>(opaque);
    const std::uint64_t limit = t->limit_.load();
    if (size > limit) {
        // Marks a refusal by the limit; a failed malloc below leaves the flag alone, so the two
        // can be told apart.
        t->refused_.store(true);
        return nullptr;
    }
    std::uint64_t used = t->used_.load();
    // Reserves the bytes before malloc. When another thread changes used_ first, the exchange
    // reloads `used` and the limit is tested again.
    do {
        if (used + size > limit) {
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

JxlParallelRetCode run_parallel(void* runner_opaque, void* jpegxl_opaque, JxlParallelRunInit init,
                                JxlParallelRunFunction func, std::uint32_t start, std::uint32_t end) {
    // init learns the worker count before any func call, so that per-thread state can be set up; a
    // nonzero result ends the run.
    if (const JxlParallelRetCode r = init(jpegxl_opaque, base::concurrency()); r != 0) return r;
    const auto* cancel = static_cast<const base::CancelFlag*>(runner_opaque);
    const base::Completion done = base::par_for(
        end - start,
        [&](std::size_t k) { func(jpegxl_opaque, start + static_cast<std::uint32_t>(k), base::worker_slot()); },
        cancel);
    return done == base::Completion::Cancelled ? -1 : 0;
}

}  // namespace zorva::codecs::jxl
