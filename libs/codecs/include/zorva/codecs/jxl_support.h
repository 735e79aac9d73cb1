// What libjxl is given to work with, by this library's decoder and by raw's JPEG XL tiles: a
// memory manager that counts and refuses beyond a limit, and a parallel runner on the
// data-parallel pool.
#pragma once

#include <atomic>
#include <cstdint>

#include <jxl/memory_manager.h>
#include <jxl/parallel_runner.h>

#include "zorva/base/parallel.h"

namespace zorva::codecs::jxl {

class MemoryTracker {
public:
    explicit MemoryTracker(std::uint64_t limit) noexcept : limit_(limit) {}
    MemoryTracker(const MemoryTracker&) = delete;
    MemoryTracker& operator=(const MemoryTracker&) = delete;

    // Bound to this tracker, which must outlive the decoder.
    JxlMemoryManager manager() noexcept;
    bool refused() const noexcept { return refused_.load(); }
    std::uint64_t limit() const noexcept { return limit_.load(); }
    std::uint64_t used() const noexcept { return used_.load(); }
    // Allows `more` bytes besides (saturating), for what the decoder turns out to need.
    void raise_limit(std::uint64_t more) noexcept;

private:
    static void* alloc(void* opaque, std::size_t size);
    static void release(void* opaque, void* address);

    std::atomic<std::uint64_t> limit_;
    std::atomic<std::uint64_t> used_{0};
    std::atomic<bool> refused_{false};
};

// Runs libjxl's loops on the worker pool. `runner_opaque` is the cancel flag (cancel_opaque) or
// null: once the flag is set a loop stops and the decoder fails.
JxlParallelRetCode run_parallel(void* runner_opaque, void* jpegxl_opaque, JxlParallelRunInit init,
                                JxlParallelRunFunction func, std::uint32_t start, std::uint32_t end);
inline void* cancel_opaque(const base::CancelFlag* cancel) {
    return const_cast<void*>(static_cast<const void*>(cancel));
}

}  // namespace zorva::codecs::jxl
