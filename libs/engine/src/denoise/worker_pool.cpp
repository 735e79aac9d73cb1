// A denoise job's own threads.

#include "worker_pool.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "zorva/base/thread_name.h"

namespace zorva::engine::denoise {

namespace {

// The pool whose thread this is, so that its waits help instead of sleeping.
thread_local const WorkerPool* serving = nullptr;

}  // namespace

// Starts at least one thread, even for a count of 0. Either all threads run or none is left: on an
// error those already started are joined before the cause is returned.
std::expected<std::unique_ptr<WorkerPool>, base::ErrorCause> WorkerPool::start(std::size_t threads, std::string name,
                                                                               std::size_t stack_bytes) {
    // The constructor is private, so std::make_unique cannot call it.
    std::unique_ptr<WorkerPool> pool(new WorkerPool());
    pthread_attr_t attr;
    if (const int err = pthread_attr_init(&attr); err != 0)
        return std::unexpected(base::ErrorCause::of_errno(err, std::strerror(err)));
    // A refused stack size leaves `err` set, so the loop starts no thread and the shared error
    // exit below is taken.
    int err = pthread_attr_setstacksize(&attr, stack_bytes);
    for (std::size_t i = 0; err == 0 && i < std::max<std::size_t>(threads, 1); ++i) {
        // On success the new thread owns this record and thread_main frees it; only when
        // pthread_create fails is it deleted here.
        auto* launch = new Launch{pool.get(), fmt::format("{}{}", name, i)};
        pthread_t thread;
        err = pthread_create(&thread, &attr, &WorkerPool::thread_main, launch);
        if (err != 0)
            delete launch;
        else
            pool->threads_.push_back(thread);
    }
    pthread_attr_destroy(&attr);
    if (err != 0) {
        pool->stop();
        return std::unexpected(base::ErrorCause::of_errno(err, std::strerror(err)));
    }
    return pool;
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::stop() {
    {
        std::lock_guard held(mutex_);
        // Set under the lock, so that a thread between testing its condition and going to sleep
        // cannot miss it.
        stopping_ = true;
    }
    changed_.notify_all();
    for (pthread_t thread : threads_) pthread_join(thread, nullptr);
    // Emptied so that a second call, from the destructor after a failed start, joins nothing
    // twice.
    threads_.clear();
}

void* WorkerPool::thread_main(void* launch) {
    std::unique_ptr<Launch> own(static_cast<Launch*>(launch));
    base::set_current_thread_name(own->name);
    own->pool->serve();
    return nullptr;
}

void WorkerPool::serve() {
    serving = this;
    std::unique_lock held(mutex_);
    for (;;) {
        changed_.wait(held, [&] { return stopping_ || !queue_.empty(); });
        // An empty queue after the wait means stopping. While pieces remain they are run, so
        // stopping drains the queue first.
        if (queue_.empty()) return;
        run_piece(held);
    }
}

// Call it with the lock held and the queue not empty; it returns with the lock held again.
void WorkerPool::run_piece(std::unique_lock<std::mutex>& held) const {
    const Piece piece = queue_.front();
    queue_.pop_front();
    held.unlock();
    std::exception_ptr thrown;
    try {
        (*piece.body)(piece.index);
    } catch (...) {
        thrown = std::current_exception();
    }
    held.lock();
    // Only the group's first exception is kept; later ones are dropped.
    if (thrown && !piece.group->thrown) piece.group->thrown = thrown;
    // Last touch of the group, which lives on the waiter's stack: once the count is 0 and the lock
    // is released, it may be gone.
    if (--piece.group->remaining == 0) changed_.notify_all();
}

void WorkerPool::run_all(std::size_t count, const std::function<void(std::size_t)>& body) const {
    if (count == 0) return;
    // On the stack, with pieces pointing to it and to `body`. That holds because this call does
    // not return before every piece has ended, even when one throws.
    Group group{count, nullptr};
    std::unique_lock held(mutex_);
    for (std::size_t i = 0; i < count; ++i) queue_.push_back(Piece{&body, i, &group});
    changed_.notify_all();
    // A pool thread must help: in a pool of one, a task that calls join would otherwise wait for
    // pieces nobody is free to run. It may also pick up pieces of other groups meanwhile.
    const bool helps = serving == this;
    while (group.remaining != 0) {
        if (helps && !queue_.empty())
            run_piece(held);
        else
            changed_.wait(held);
    }
    held.unlock();
    if (group.thrown) std::rethrow_exception(group.thrown);
}

void WorkerPool::join(const std::function<void()>& a, const std::function<void()>& b) const {
    const std::function<void(std::size_t)> both = [&](std::size_t i) { i == 0 ? a() : b(); };
    run_all(2, both);
}

void WorkerPool::each(std::size_t count, const std::function<void(std::size_t)>& task) const { run_all(count, task); }

void WorkerPool::rows(std::size_t count, const std::function<void(std::size_t)>& row) const {
    // A few bands per thread: enough to even out, few enough that the queue stays short.
    const std::size_t bands = std::min(count, std::max<std::size_t>(threads_.size(), 1) * 4);
    if (bands == 0) return;
    // Integer bounds leave no gap or overlap: 10 rows in 4 bands give 0-1, 2-4, 5-6 and 7-9.
    const std::function<void(std::size_t)> band = [&](std::size_t k) {
        for (std::size_t y = count * k / bands; y < count * (k + 1) / bands; ++y) row(y);
    };
    run_all(bands, band);
}

}  // namespace zorva::engine::denoise
