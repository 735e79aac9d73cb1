#pragma once
// The AI-mask worker's handle and outcome as the segmenter holds them, until the worker
// thread is built: no thread ever runs, so the worker is never busy and no outcome arrives.
// The worker's own header replaces this one.

#include <atomic>
#include <cstdint>
#include <memory>

namespace zorva::engine::segment::worker {

struct Outcome {};

struct Shared {
    std::atomic<std::uint64_t> busy{0};
    std::atomic<std::uint64_t> detail{0};
    std::atomic<bool> loaded{false};
    std::atomic<bool> analyzing{false};
};

class Worker {
public:
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    // A thread was started and still holds its share of the record.
    bool running() const { return false; }
};

}  // namespace zorva::engine::segment::worker
