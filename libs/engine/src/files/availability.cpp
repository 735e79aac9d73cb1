/*
 * Answers whether a path exists, either by probing on the caller's thread or, once
 * run_in_background() has set a notifier, from remembered answers that a worker thread refreshes.
 * In background mode exists() queues a path whose answer is missing or old and starts the worker
 * if none is running. The worker drains the queue, probes, stores each answer and calls the
 * notifier after a change. Queue, answers, change count and notifier share one mutex in a State
 * held by shared_ptr, so the detached worker can outlast the object that started it.
 */
#include "zorva/engine/files/availability.h"

#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "zorva/base/thread_name.h"

namespace zorva::engine {
namespace {

using Clock = Availability::Clock;

}  // namespace

struct Availability::State {
    struct Known {
        bool exists = false;
        Clock::time_point checked;
    };
    std::mutex lock;
    std::deque<std::string> queue;
    std::unordered_set<std::string> queued;  // in the queue or being probed
    std::unordered_map<std::string, Known> answers;
    bool worker_running = false;
    std::uint64_t changes = 0;
    std::shared_ptr<const Notifier> notifier;  // present in background mode
};

void Availability::work(const std::shared_ptr<const Probe>& probe, const std::shared_ptr<State>& state,
                        const std::shared_ptr<const Notifier>& notifier, const std::shared_ptr<const Now>& now) {
    for (;;) {
        std::string path;
        {
            std::lock_guard guard(state->lock);
            if (state->queue.empty()) {
                // Cleared under the same lock that saw the queue empty: a path pushed afterwards
                // finds the flag false and starts a new worker.
                state->worker_running = false;
                return;
            }
            path = std::move(state->queue.front());
            state->queue.pop_front();
        }
        // Probed without the lock, so a slow disk does not hold up callers of exists().
        const bool exists = (*probe)(path);
        bool changed = false;
        {
            std::lock_guard guard(state->lock);
            // Removed only after the probe, so calls made while it runs do not queue the path a
            // second time.
            state->queued.erase(path);
            auto [it, fresh] = state->answers.try_emplace(path);
            // A first answer counts as a change even when it is "no"; a repeated answer only
            // renews its time.
            changed = fresh || it->second.exists != exists;
            it->second = {exists, (*now)()};
            if (changed) ++state->changes;
        }
        // Called with no lock held, so the notifier may itself call exists() or changes() without
        // a deadlock.
        if (changed && notifier && *notifier) (*notifier)();
    }
}

bool fs_exists(std::string_view path) {
    std::error_code ec;
    (void)std::filesystem::status(std::filesystem::path(path), ec);
    // A missing path sets the error code too, and so does one that may not be looked at; both
    // count as absent.
    return !ec;
}

Availability::Availability() : Availability(Probe(fs_exists)) {}

Availability::Availability(Probe probe, Now now)
    : probe_(std::make_shared<const Probe>(std::move(probe))),
      state_(std::make_shared<State>()),
      now_(std::make_shared<const Now>(std::move(now))) {}

Availability::Answer Availability::exists(std::string_view path) const {
    std::unique_lock guard(state_->lock);
    const auto notifier = state_->notifier;
    if (!notifier) {
        guard.unlock();
        return (*probe_)(path) ? Answer::yes : Answer::no;
    }
    const auto now = (*now_)();
    const std::string key(path);
    auto answer = Answer::unknown;
    if (const auto it = state_->answers.find(key); it != state_->answers.end()) {
        answer = it->second.exists ? Answer::yes : Answer::no;
        // An older answer is still returned below while its new probe waits; unknown is left for
        // paths never answered.
        if (now - it->second.checked < FRESH) return answer;
    }
    if (!state_->queued.insert(key).second) return answer;
    state_->queue.push_back(key);
    if (state_->worker_running) return answer;
    // Set before the lock is let go, so a second caller cannot start another worker in between.
    state_->worker_running = true;
    guard.unlock();
    try {
        auto thread = base::spawn_named("zorva-availability",
                                        [probe = probe_, state = state_, notifier, now = now_] { work(probe, state, notifier, now); });
        thread.detach();
    } catch (const std::system_error&) {
        std::lock_guard again(state_->lock);
        state_->worker_running = false;
    }
    return answer;
}

void Availability::run_in_background(Notifier notifier) {
    // The pointer alone switches background mode on: an empty Notifier does so too, and work()
    // then skips the call.
    auto shared = std::make_shared<const Notifier>(std::move(notifier));
    std::lock_guard guard(state_->lock);
    state_->notifier = std::move(shared);
}

std::uint64_t Availability::changes() const {
    std::lock_guard guard(state_->lock);
    return state_->changes;
}

std::optional<std::uint64_t> Availability::background_changes() const {
    std::lock_guard guard(state_->lock);
    if (!state_->notifier) return std::nullopt;
    return state_->changes;
}

}  // namespace zorva::engine
