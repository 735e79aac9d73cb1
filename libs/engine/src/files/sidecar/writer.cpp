/*
 * Writes batches of sidecars on one background thread and collects an outcome for each file.
 * Callers queue work with add and fetch results with take, which does not wait for writes, or
 * wait, which does. One mutex guards the queue, the finished list and the writing flag, and is not
 * held while files are written. A gate token is held as long as the thread has work, so that
 * quitting can wait for it; when no token or no thread is to be had, add writes the batch itself.
 */
#include "zorva/engine/files/sidecar_writer.h"

#include <exception>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "zorva/base/thread_name.h"
#include "zorva/engine/error.h"
#include "zorva/fsx/safe_write.h"

namespace zorva::engine::sidecar {

// Both steps report their errors with the target's path in front. The contents are returned after
// the write because callers note the written text.
std::expected<Contents, base::ErrorCause> write_one(const FileCalls& calls, const Write& write) {
    const auto failed = [&](const fsx::IoError& e) {
        return failure(e.kind(), fmt::format("{}: {}", write.target.string(), e.message()));
    };
    auto contents = sidecar_contents(write.target, write.packet, write.time);
    if (!contents) return failed(contents.error());
    if (auto written = fsx::replace(write.target, contents->text, fsx::Sync::Yes, calls); !written)
        return failed(written.error());
    return std::move(*contents);
}

// Waits until nothing is queued or being written and drops the results; the stop request then
// wakes the idle thread so that its loop ends.
Writer::~Writer() {
    (void)wait();
    thread_.request_stop();
}

void Writer::add(std::uint64_t generation, FileCalls calls, std::vector<Write> batch) {
    if (batch.empty()) return;
    std::unique_lock lock(mutex_);
    if (!token_) token_ = gate_.enter();
    if (token_) {
        queued_.push_back({generation, std::move(calls), std::move(batch)});
        try {
            if (!thread_.joinable())
                thread_ = base::spawn_named("bn-sidecar-write", [this](std::stop_token stop) { run(std::move(stop)); });
            changed_.notify_all();
            return;
        } catch (const std::system_error&) {
            // No thread: this batch is written here, as when quitting.
            Batch back = std::move(queued_.back());
            // The lock has been held since the push, so the last batch is still this one.
            queued_.pop_back();
            generation = back.generation;
            calls = std::move(back.calls);
            batch = std::move(back.writes);
            if (queued_.empty()) token_.reset();
        }
    }
    // Quitting waits for no write started after it began: this one is done before add returns.
    changed_.wait(lock, [&] { return queued_.empty() && !writing_; });
    // Set before the lock is let go, so that wait and busy count this write too.
    writing_ = true;
    lock.unlock();
    std::vector<Written> finished;
    try {
        finished = write_all({generation, std::move(calls), std::move(batch)});
    } catch (...) {
        // The flag is cleared on this way out as well, or wait would block for good.
        lock.lock();
        writing_ = false;
        changed_.notify_all();
        throw;
    }
    lock.lock();
    for (auto& one : finished) done_.push_back(std::move(one));
    writing_ = false;
    changed_.notify_all();
}

std::vector<Written> Writer::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(done_, {});
}

std::vector<Written> Writer::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queued_.empty() && !writing_; });
    return std::exchange(done_, {});
}

bool Writer::busy() const {
    std::lock_guard lock(mutex_);
    return writing_ || !queued_.empty();
}

std::vector<Written> Writer::write_all(const Batch& batch) {
    std::vector<Written> finished;
    finished.reserve(batch.writes.size());
    for (const Write& write : batch.writes) {
        std::expected<Contents, base::ErrorCause> outcome = failure(base::ErrorKind::Internal, "");
        // An exception becomes the outcome of its own write, and the rest of the batch still runs.
        try {
            outcome = write_one(batch.calls, write);
        } catch (const std::exception& e) {
            outcome = failure(base::ErrorKind::Internal, fmt::format("{}: {}", write.target.string(), e.what()));
        }
        finished.push_back({write.photo, write.target, std::move(outcome), batch.generation, write.retry});
    }
    return finished;
}

void Writer::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // After a stop request the wait still returns true while batches are queued, so those are
    // written before the loop ends.
    while (changed_.wait(lock, stop, [&] { return !queued_.empty(); })) {
        std::vector<Written> finished;
        {
            const Batch batch = std::move(queued_.front());
            queued_.pop_front();
            writing_ = true;
            // Unlocked during the writes, so that add and take do not wait for the disk.
            lock.unlock();
            finished = write_all(batch);
        }
        lock.lock();
        for (auto& one : finished) done_.push_back(std::move(one));
        writing_ = false;
        // The batch and its calls are gone: with nothing queued, quit need not wait for us.
        if (queued_.empty()) token_.reset();
        changed_.notify_all();
    }
}

}  // namespace zorva::engine::sidecar
