#pragma once
// A denoise job's own threads: a fixed number, named "{name}{index}", with a stack size of the
// caller's, running the tiled run's parallel work and nothing else. A wait inside the pool
// takes queued work meanwhile, so nested loops never deadlock; a caller from outside only
// waits. What a piece throws is rethrown to whoever waits for it, once its siblings ended.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <pthread.h>

#include "zorva/base/error.h"
#include "zorva/denoise_core/run/executor.h"

namespace zorva::engine::denoise {

class WorkerPool final : public denoise_core::run::Executor {
public:
    // The system's text when a thread cannot be started (those already started are ended).
    static std::expected<std::unique_ptr<WorkerPool>, base::ErrorCause> start(std::size_t threads, std::string name,
                                                                               std::size_t stack_bytes);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Ends the threads once the work handed to them has ended.
    ~WorkerPool() override;

    void join(const std::function<void()>& a, const std::function<void()>& b) const override;
    void each(std::size_t count, const std::function<void(std::size_t)>& task) const override;
    void rows(std::size_t count, const std::function<void(std::size_t)>& row) const override;

private:
    struct Group {
        std::size_t remaining = 0;
        std::exception_ptr thrown;
    };
    struct Piece {
        const std::function<void(std::size_t)>* body;
        std::size_t index;
        Group* group;
    };
    struct Launch {
        WorkerPool* pool;
        std::string name;
    };

    WorkerPool() = default;
    static void* thread_main(void* launch);
    void serve();
    // Runs one queued piece with the lock released and reacquired.
    void run_piece(std::unique_lock<std::mutex>& held) const;
    void run_all(std::size_t count, const std::function<void(std::size_t)>& body) const;
    void stop();

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::deque<Piece> queue_;
    bool stopping_ = false;
    std::vector<pthread_t> threads_;
};

}  // namespace zorva::engine::denoise
