#pragma once
// Where a denoise run does its parallel work: the calling thread's worker pool by default, or
// a private pool of the caller's.

#include <cstddef>
#include <functional>

namespace zorva::denoise_core::run {

class Executor {
public:
    virtual ~Executor() = default;
    // Runs both side by side and returns when both have ended.
    virtual void join(const std::function<void()>& a, const std::function<void()>& b) const = 0;
    // task(i) for every i in [0, count), each as a task of its own; returns when all have ended.
    virtual void each(std::size_t count, const std::function<void(std::size_t)>& task) const = 0;
    // row(y) for every y in [0, count), in parallel.
    virtual void rows(std::size_t count, const std::function<void(std::size_t)>& row) const = 0;
};

// The data-parallel worker pool of the calling thread.
const Executor& pool_executor();

}  // namespace zorva::denoise_core::run
