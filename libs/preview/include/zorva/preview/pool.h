// A prioritised job pool: a fixed set of "zorva-job-<i>" workers, at most one waiting job per
// slot (a newer submission replaces a waiting one), never two jobs of one slot running at once,
// and each result handed back to the owner as a Done record over a channel. The workers keep
// the owner's priority; a job no frame waits for lowers its own (base::run_in_background).
// A job given a cancel flag is told through it when a newer job of its slot arrives while it
// runs, and when the pool stops; a job that throws is answered by its failure answer and its
// worker goes on.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zorva/base/parallel.h"
#include "zorva/base/thread_name.h"
#include "zorva/preview/channel.h"

namespace zorva::preview::pool {

template <class Finished>
using Job = std::move_only_function<Finished()>;

// The result a job that threw stands for, made from the exception's text.
template <class Finished>
using FailureAnswer = std::move_only_function<Finished(std::string message)>;

// What the owner may give with a job, beside it.
template <class Finished>
struct JobCare {
    // Set by the pool while the job runs, once a newer job of its slot is submitted or the
    // pool stops: the job is then to end early (its answer is the owner's affair).
    std::shared_ptr<base::CancelFlag> cancel;
    // Sent as the job's result when it throws; without it nothing is sent for that job.
    FailureAnswer<Finished> on_throw;
};

template <class Slot, class Finished>
struct Entry {
    Slot slot;
    Job<Finished> job;
    std::uint64_t tag = 0;
    std::uint64_t seq = 0;  // 1 for the pool's first submission
    std::uint32_t priority = 0;  // larger runs first
    JobCare<Finished> care;
};

// A slot whose job runs, with that job's cancel flag.
template <class Slot>
struct Running {
    Slot slot;
    std::shared_ptr<base::CancelFlag> cancel;
};

template <class Slot, class Finished>
struct Done {
    Slot slot;
    std::uint64_t tag = 0;
    Finished result;
    double milliseconds = 0;  // the job's running time
};

// What the owner and the workers share. Lock order: queue before running; the live lock is
// never held with either.
template <class Slot, class Finished>
struct Shared {
    std::mutex queue_lock;
    std::vector<Entry<Slot, Finished>> queue;
    bool closing = false;  // under queue_lock
    std::condition_variable work;
    std::mutex running_lock;
    std::vector<Running<Slot>> running;
    std::mutex live_lock;
    std::vector<std::thread::id> live;
    std::condition_variable ended;
    // Told on the worker after each result is sent; set before the workers start.
    std::function<void(const Slot&)> sent;
};

namespace detail {
void log_start_failure(std::size_t index, const char* what);
void log_job_failure(const char* what, bool answered);
void log_stuck(std::size_t count, std::chrono::nanoseconds limit);
}  // namespace detail

// The usual duration notation: "2s", "1.5s", "250ms", "40µs", "7ns".
std::string duration_text(std::chrono::nanoseconds d);

// A worker's step: the waiting entry of the highest (priority, seq) whose slot is not running,
// its slot marked running. Blocking waits for one; none once closing is set.
template <class Slot, class Finished>
std::optional<Entry<Slot, Finished>> take(Shared<Slot, Finished>& s, bool block) {
    std::unique_lock queue(s.queue_lock);
    for (;;) {
        if (s.closing) return std::nullopt;
        std::optional<std::size_t> best;
        {
            std::lock_guard running(s.running_lock);
            for (std::size_t i = 0; i < s.queue.size(); ++i) {
                const auto& e = s.queue[i];
                if (std::any_of(s.running.begin(), s.running.end(), [&](const auto& r) { return r.slot == e.slot; }))
                    continue;
                if (!best || std::pair(e.priority, e.seq) > std::pair(s.queue[*best].priority, s.queue[*best].seq)) best = i;
            }
        }
        if (best) {
            Entry<Slot, Finished> e = std::move(s.queue[*best]);
            if (*best + 1 != s.queue.size()) s.queue[*best] = std::move(s.queue.back());
            s.queue.pop_back();
            std::lock_guard running(s.running_lock);
            s.running.push_back(Running<Slot>{e.slot, e.care.cancel});
            return e;
        }
        if (!block) return std::nullopt;
        s.work.wait(queue);
    }
}

// Ends the pool: closing set, the running jobs' cancel flags set, waiting jobs destroyed unrun,
// then waits up to `limit` for the workers other than the calling thread. Those that ended are joined; the stuck ones and the
// caller are left running detached (logged). True when no worker was stuck. The owner marks
// itself stopped first.
template <class Slot, class Finished>
bool stop(Shared<Slot, Finished>& s, std::vector<std::jthread> handles, std::chrono::nanoseconds limit) {
    std::vector<Entry<Slot, Finished>> taken;
    {
        std::lock_guard queue(s.queue_lock);
        s.closing = true;
        taken.swap(s.queue);
        std::lock_guard running(s.running_lock);
        for (const auto& r : s.running)
            if (r.cancel) r.cancel->store(true, std::memory_order_relaxed);
    }
    s.work.notify_all();
    taken.clear();

    const auto me = std::this_thread::get_id();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<std::thread::id> stuck;
    {
        std::unique_lock live(s.live_lock);
        const auto others = [&] { return std::any_of(s.live.begin(), s.live.end(), [&](auto id) { return id != me; }); };
        while (others() && std::chrono::steady_clock::now() < deadline) s.ended.wait_until(live, deadline);
        for (const auto id : s.live) {
            if (id != me) stuck.push_back(id);
        }
    }
    for (auto& h : handles) {
        const auto id = h.get_id();
        if (id == me || std::find(stuck.begin(), stuck.end(), id) != stuck.end()) {
            h.detach();
        } else if (h.joinable()) {
            h.join();
        }
    }
    if (!stuck.empty()) detail::log_stuck(stuck.size(), limit);
    return stuck.empty();
}

template <class Slot, class Finished>
class JobPool {
public:
    using EntryT = Entry<Slot, Finished>;
    using DoneT = Done<Slot, Finished>;
    using SharedT = Shared<Slot, Finished>;

    // No thread starts before the first submission.
    explicit JobPool(std::size_t workers) : shared_(std::make_shared<SharedT>()), workers_(workers) {
        auto [tx, rx] = channel::make<DoneT>();
        tx_ = std::move(tx);
        rx_ = std::move(rx);
    }
    JobPool(const JobPool&) = delete;
    JobPool& operator=(const JobPool&) = delete;

    // Stops as stop() does, with a limit of 2 seconds, unless stopped already.
    ~JobPool() {
        if (!stopped_) stop(std::chrono::seconds(2));
    }

    // Queues the job, replacing (destroying unrun) a waiting job of the same slot and setting the
    // cancel flag of the slot's running one. After stop the job is destroyed unrun.
    void submit(Slot slot, std::uint64_t tag, std::uint32_t priority, Job<Finished> job, JobCare<Finished> care = {}) {
        if (stopped_) return;
        if (!started_) start();
        ++seq_;
        std::vector<EntryT> replaced;
        {
            std::lock_guard queue(shared_->queue_lock);
            auto& q = shared_->queue;
            std::size_t kept = 0;
            for (std::size_t i = 0; i < q.size(); ++i) {
                if (q[i].slot == slot) {
                    replaced.push_back(std::move(q[i]));
                } else {
                    if (kept != i) q[kept] = std::move(q[i]);
                    ++kept;
                }
            }
            q.erase(q.begin() + static_cast<std::ptrdiff_t>(kept), q.end());
            {
                std::lock_guard running(shared_->running_lock);
                for (const auto& r : shared_->running)
                    if (r.slot == slot && r.cancel) r.cancel->store(true, std::memory_order_relaxed);
            }
            q.push_back(EntryT{std::move(slot), std::move(job), tag, seq_, priority, std::move(care)});
        }
        shared_->work.notify_one();
    }

    std::size_t queued() const {
        std::lock_guard queue(shared_->queue_lock);
        return shared_->queue.size();
    }

    bool is_queued(const Slot& slot) const {
        std::lock_guard queue(shared_->queue_lock);
        return std::any_of(shared_->queue.begin(), shared_->queue.end(), [&](const EntryT& e) { return e.slot == slot; });
    }

    // Asks `keep` about each waiting entry's slot, in queue order; the rejected entries are
    // destroyed unrun and their slots given in that order. Kept entries keep order and priority.
    template <class Keep>
    std::vector<Slot> reprioritize(Keep&& keep) {
        std::vector<EntryT> removed;
        std::vector<Slot> slots;
        {
            std::lock_guard queue(shared_->queue_lock);
            auto& q = shared_->queue;
            std::size_t kept = 0;
            for (std::size_t i = 0; i < q.size(); ++i) {
                if (!keep(std::as_const(q[i].slot))) {
                    slots.push_back(q[i].slot);
                    removed.push_back(std::move(q[i]));
                } else {
                    if (kept != i) q[kept] = std::move(q[i]);
                    ++kept;
                }
            }
            q.erase(q.begin() + static_cast<std::ptrdiff_t>(kept), q.end());
        }
        return slots;
    }

    // Marks the pool stopped (later submissions are destroyed), then ends it as pool::stop does.
    bool stop(std::chrono::nanoseconds limit) {
        stopped_ = true;
        return pool::stop(*shared_, std::move(handles_), limit);
    }

    // `f` is called on a worker after each result is in the channel (an owner waiting for
    // some of them can be woken then). Only before the first submission; later calls change
    // nothing.
    void notify_sent(std::function<void(const Slot&)> f) {
        if (!started_) shared_->sent = std::move(f);
    }

    bool stopped() const noexcept { return stopped_; }
    channel::Receiver<DoneT>& done() noexcept { return rx_; }
    const std::shared_ptr<SharedT>& shared() const noexcept { return shared_; }

    // A Done record the owner set aside; the pool itself never reads it.
    std::optional<DoneT> held;

private:
    // Holding the live lock while starting: a worker that ends at once cannot remove its
    // identifier before it was added.
    void start() {
        started_ = true;
        std::lock_guard live(shared_->live_lock);
        for (std::size_t i = 0; i < workers_; ++i) {
            try {
                std::jthread t = base::spawn_named("zorva-job-" + std::to_string(i),
                                                   [s = shared_, tx = tx_]() mutable { work(std::move(s), std::move(tx)); });
                shared_->live.push_back(t.get_id());
                handles_.push_back(std::move(t));
            } catch (const std::exception& e) {
                detail::log_start_failure(i, e.what());
            }
        }
    }

    // Gives the slot back and wakes every waiting worker (a job of this slot may run now).
    struct Free {
        SharedT& s;
        Slot slot;
        ~Free() {
            {
                std::lock_guard queue(s.queue_lock);
                std::lock_guard running(s.running_lock);
                const auto it =
                    std::find_if(s.running.begin(), s.running.end(), [&](const auto& r) { return r.slot == slot; });
                if (it != s.running.end()) s.running.erase(it);
            }
            s.work.notify_all();
        }
    };

    struct Ended {
        SharedT& s;
        ~Ended() {
            {
                std::lock_guard live(s.live_lock);
                const auto it = std::find(s.live.begin(), s.live.end(), std::this_thread::get_id());
                if (it != s.live.end()) s.live.erase(it);
            }
            s.ended.notify_all();
        }
    };

    // The job's result; for a job that throws, its failure answer (none without one). The job
    // is destroyed before the answer goes.
    static std::optional<Finished> run(EntryT& entry) {
        Job<Finished> job = std::move(entry.job);
        std::string failure;
        try {
            std::optional<Finished> result(job());
            job = nullptr;
            return result;
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "an exception of unknown type";
        }
        job = nullptr;
        const bool answered = static_cast<bool>(entry.care.on_throw);
        detail::log_job_failure(failure.c_str(), answered);
        if (!answered) return std::nullopt;
        try {
            return entry.care.on_throw(std::move(failure));
        } catch (const std::exception& e) {
            detail::log_job_failure(e.what(), false);
        } catch (...) {
            detail::log_job_failure("an exception of unknown type", false);
        }
        return std::nullopt;
    }

    // A throw never leaves a job's turn (it would end the process): the worker goes on.
    static void work(std::shared_ptr<SharedT> s, channel::Sender<DoneT> tx) {
        const Ended ended{*s};
        while (auto entry = take(*s, true)) {
            bool sent = false;
            bool answered = false;
            {
                const Free free{*s, entry->slot};
                const auto begin = std::chrono::steady_clock::now();
                std::optional<Finished> result = run(*entry);
                const double ms =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() * 1000.0;
                answered = result.has_value();
                sent = !answered || tx.send(DoneT{entry->slot, entry->tag, std::move(*result), ms});
            }
            if (!sent) return;
            if (answered && s->sent) s->sent(entry->slot);
        }
    }

    std::shared_ptr<SharedT> shared_;
    channel::Sender<DoneT> tx_;
    channel::Receiver<DoneT> rx_;
    std::vector<std::jthread> handles_;
    std::size_t workers_;
    std::uint64_t seq_ = 0;
    bool started_ = false;
    bool stopped_ = false;
};

}  // namespace zorva::preview::pool
