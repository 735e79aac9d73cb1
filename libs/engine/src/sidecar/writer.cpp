/*
 * Writes sidecar files on one background thread. add() queues a batch, run() takes batches in
 * order and writes them with the lock released, and results gather in done_ until take() or wait()
 * moves them out. mutex_ guards the queue, the writing_ flag and the results, while changed_
 * signals both new work and finished work.
 */
#include "zorva/engine/sidecar_writer.h"

#include <exception>

#include <fmt/format.h>

#include "zorva/base/thread_name.h"

namespace zorva::engine::sidecar {

std::expected<Contents, std::string> write_one(const FileCalls& calls, const Write& write) {
    auto contents = sidecar_contents(write.target, write.packet, write.time);
    if (!contents) return std::unexpected(fmt::format("{}: {}", write.target.string(), contents.error().message()));
    if (auto written = replace_atomic(calls, write.target, contents->text); !written)
        return std::unexpected(fmt::format("{}: {}", write.target.string(), written.error().message()));
    return std::move(*contents);
}

// Draining comes before the stop request, so batches already queued are written; results nobody
// took are dropped.
Writer::~Writer() {
    (void)wait();
    thread_.request_stop();
}

void Writer::add(std::uint64_t generation, FileCalls calls, std::vector<Write> batch) {
    if (batch.empty()) return;
    std::lock_guard lock(mutex_);
    queued_.push_back({generation, std::move(calls), std::move(batch)});
    // The thread starts with the first non-empty batch, under the lock, so two callers can't both
    // start it.
    if (!thread_.joinable())
        thread_ = base::spawn_named("bn-sidecar-write", [this](std::stop_token stop) { run(std::move(stop)); });
    changed_.notify_all();
}

std::vector<Written> Writer::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(done_, {});
}

std::vector<Written> Writer::wait() {
    std::unique_lock lock(mutex_);
    // An empty queue isn't enough: run() pops a batch before writing it, and writing_ covers that
    // time.
    changed_.wait(lock, [&] { return queued_.empty() && !writing_; });
    return std::exchange(done_, {});
}

bool Writer::busy() const {
    std::lock_guard lock(mutex_);
    return writing_ || !queued_.empty();
}

void Writer::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (changed_.wait(lock, stop, [&] { return !queued_.empty(); })) {
        Batch batch = std::move(queued_.front());
        queued_.pop_front();
        writing_ = true;
        lock.unlock();
        std::vector<Written> finished;
        finished.reserve(batch.writes.size());
        for (const Write& write : batch.writes) {
            std::expected<Contents, std::string> outcome = std::unexpected(std::string());
            try {
                outcome = write_one(batch.calls, write);
            } catch (const std::exception& e) {
                // An exception costs this one file an error result; the rest of the batch goes on.
                outcome = std::unexpected(fmt::format("{}: {}", write.target.string(), e.what()));
            }
            finished.push_back({write.photo, write.target, std::move(outcome), batch.generation, write.retry});
        }
        lock.lock();
        // Results are added and writing_ is cleared under one lock, so a woken wait() gets the
        // whole batch.
        for (auto& one : finished) done_.push_back(std::move(one));
        writing_ = false;
        changed_.notify_all();
    }
}

}  // namespace zorva::engine::sidecar
