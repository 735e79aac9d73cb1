#include "zorva/preview/pool.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "wait_until.h"
#include "zorva/base/background.h"
#include "zorva/base/log_capture.h"

namespace zorva::preview::pool {
namespace {

using namespace std::chrono_literals;
using Pool = JobPool<int, std::string>;
using DoneT = Pool::DoneT;

// Long enough never to pass on a loaded machine: a receive that waits this long has failed.
constexpr auto PATIENCE = 60s;

DoneT next_done(Pool& pool) {
    auto d = pool.done().recv_for(PATIENCE);
    if (!d) throw std::runtime_error("no Done record arrived");
    return std::move(*d);
}

// Waits until every worker of the pool has ended.
void wait_for_workers_to_end(Pool& pool) {
    auto& s = *pool.shared();
    std::unique_lock live(s.live_lock);
    ASSERT_TRUE(s.ended.wait_for(live, PATIENCE, [&] { return s.live.empty(); }));
}

// A job that occupies its worker until released.
struct Blocker {
    std::latch started{1};
    std::latch release{1};
    Job<std::string> job(std::string result) {
        return [this, result] {
            started.count_down();
            release.wait();
            return result;
        };
    }
};

// A one-worker pool whose worker is busy until release(): submissions wait in the queue.
struct BusyPool {
    Pool pool{1};
    Blocker blocker;
    BusyPool() {
        pool.submit(-1, 0, 0, blocker.job("blocker"));
        blocker.started.wait();
    }
    // Lets the worker go on and takes the blocker's own Done.
    void release() {
        blocker.release.count_down();
        EXPECT_EQ(next_done(pool).result, "blocker");
    }
};

// A job whose running and destruction can be observed.
struct Watched {
    std::shared_ptr<int> token = std::make_shared<int>(0);
    std::atomic<bool> ran = false;
    Job<std::string> job() {
        return [token = token, this] {
            ran = true;
            return std::string("ran");
        };
    }
    bool destroyed() const { return token.use_count() == 1; }
};

// A job the user waits for runs at the owner's priority; one that no one waits for lowers
// itself, and the worker's next job is at the owner's again.
TEST(JobPool, WorkersKeepTheOwnersPriorityAndABackgroundJobLowersOnlyItself) {
    const auto nice = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
    const int normal = nice();
    Pool pool(1);
    pool.submit(0, 1, 1, [&] {
        std::string seen;
        base::run_in_background([&] { seen = std::to_string(nice()); });
        return seen;
    });
    EXPECT_EQ(next_done(pool).result, std::to_string(std::min(normal + base::BACKGROUND_NICE, 19)));
    pool.submit(0, 2, 1, [&] { return std::to_string(nice()); });
    EXPECT_EQ(next_done(pool).result, std::to_string(normal));
    EXPECT_EQ(nice(), normal);
    EXPECT_TRUE(pool.stop(PATIENCE));
}

TEST(JobPool, NewerSubmissionReplacesTheWaitingOneOfItsSlot) {
    BusyPool busy;
    Pool& pool = busy.pool;
    Watched first;
    pool.submit(7, 1, 1, first.job());
    EXPECT_FALSE(first.destroyed());
    pool.submit(7, 2, 1, [] { return std::string("second"); });
    EXPECT_TRUE(first.destroyed());
    EXPECT_EQ(pool.queued(), 1u);
    busy.release();
    const DoneT second = next_done(pool);
    EXPECT_EQ(second.slot, 7);
    EXPECT_EQ(second.tag, 2u);
    EXPECT_EQ(second.result, "second");
    EXPECT_GE(second.milliseconds, 0.0);
    EXPECT_TRUE(pool.stop(PATIENCE));
    EXPECT_FALSE(pool.done().try_recv());
    EXPECT_FALSE(first.ran);
}

TEST(JobPool, ASlotsNextJobWaitsForItsRunningJobEvenWithIdleWorkers) {
    Pool pool(3);
    Blocker blocker;
    pool.submit(4, 1, 1, blocker.job("first"));
    blocker.started.wait();
    pool.submit(4, 2, 1, [] { return std::string("second"); });
    // Two workers are idle, and still the job waits for its slot.
    EXPECT_TRUE(pool.is_queued(4));
    EXPECT_FALSE(pool.is_queued(5));
    EXPECT_EQ(pool.queued(), 1u);
    blocker.release.count_down();
    EXPECT_EQ(next_done(pool).result, "first");
    EXPECT_EQ(next_done(pool).result, "second");
}

TEST(JobPool, HigherPriorityFirstThenTheNewerSubmission) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::uint32_t>> submitted;  // in submission order
        std::vector<std::string> run_order;
    };
    const Case cases[] = {
        {"equal_priorities_newest_first", {{"A", 1}, {"B", 3}, {"C", 3}}, {"C", "B", "A"}},
        {"largest_priority_is_unsigned", {{"low", 1}, {"top", 4'294'967'295u}}, {"top", "low"}},
        {"zero_last", {{"zero", 0}, {"one", 1}, {"two", 2}}, {"two", "one", "zero"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BusyPool busy;
        int slot = 0;
        for (const auto& [name, priority] : c.submitted) busy.pool.submit(slot++, 0, priority, [name] { return name; });
        busy.release();
        std::vector<std::string> order;
        for (std::size_t i = 0; i < c.run_order.size(); ++i) order.push_back(next_done(busy.pool).result);
        EXPECT_EQ(order, c.run_order);
    }
}

TEST(JobPool, SubmissionAfterStopIsDestroyedUnrun) {
    Pool pool(2);
    pool.submit(1, 1, 1, [] { return std::string("before"); });
    EXPECT_EQ(next_done(pool).result, "before");
    EXPECT_TRUE(pool.stop(PATIENCE));
    Watched late;
    pool.submit(2, 2, 1, late.job());
    EXPECT_TRUE(late.destroyed());
    EXPECT_EQ(pool.queued(), 0u);
    EXPECT_FALSE(pool.done().try_recv());
    EXPECT_FALSE(late.ran);
}

TEST(JobPool, StopOfAPoolThatNeverStartedIsImmediate) {
    Pool pool(4);
    EXPECT_TRUE(pool.stop(0ns));
    EXPECT_TRUE(pool.shared()->live.empty());
}

TEST(JobPool, StopDropsWaitingJobsUnrun) {
    BusyPool busy;
    Pool& pool = busy.pool;
    Watched waiting;
    pool.submit(1, 1, 1, waiting.job());
    std::atomic<bool> stopped = false;
    std::jthread owner([&] {
        EXPECT_TRUE(pool.stop(PATIENCE));
        stopped = true;
    });
    // The waiting job goes at once; the running one finishes before stop returns.
    EXPECT_TRUE(zorva_test::wait_until([&] { return waiting.destroyed(); }, std::chrono::minutes(1),
                                       std::chrono::milliseconds(1)));
    EXPECT_FALSE(stopped);
    busy.release();
    owner.join();
    EXPECT_FALSE(waiting.ran);
    EXPECT_FALSE(pool.done().try_recv());
}

TEST(JobPool, StopFromAWorkerNeitherWaitsForNorJoinsIt) {
    auto pool = std::make_unique<Pool>(2);
    Pool* p = pool.get();
    pool->submit(0, 9, 1, [p] { return std::string(p->stop(PATIENCE) ? "stopped" : "stuck"); });
    const DoneT done = next_done(*pool);
    EXPECT_EQ(done.tag, 9u);
    EXPECT_EQ(done.result, "stopped");  // the other worker ended; the caller was not waited for
    wait_for_workers_to_end(*pool);
    EXPECT_TRUE(pool->stopped());
    pool.reset();  // stopped already: the destructor waits for nothing
}

TEST(JobPool, StopTimeoutLeavesTheStuckWorkerAndSaysSo) {
    base::log::Capture log;
    Pool pool(1);
    Blocker blocker;
    pool.submit(3, 5, 1, blocker.job("late"));
    blocker.started.wait();
    EXPECT_FALSE(pool.stop(50ms));
    bool warned = false;
    for (const auto& line : log.lines()) {
        warned |= line.find("job pool: 1 job(s) still running after 50ms; not waiting for them") != std::string::npos;
    }
    EXPECT_TRUE(warned);
    // The stuck worker finishes its job, still reports it, and ends.
    blocker.release.count_down();
    EXPECT_EQ(next_done(pool).result, "late");
    wait_for_workers_to_end(pool);
}

TEST(JobPool, ReprioritizeRemovesRejectedEntriesAndGivesTheirSlots) {
    BusyPool busy;
    Pool& pool = busy.pool;
    Watched rejected;
    pool.submit(3, 0, 1, rejected.job());
    pool.submit(1, 0, 5, [] { return std::string("one"); });
    pool.submit(2, 0, 1, [] { return std::string("two"); });
    pool.submit(4, 0, 9, [] { return std::string("four"); });

    EXPECT_EQ(pool.reprioritize([](int slot) { return slot % 2 == 0; }), (std::vector<int>{3, 1}));
    EXPECT_TRUE(rejected.destroyed());
    EXPECT_EQ(pool.queued(), 2u);
    busy.release();
    EXPECT_EQ(next_done(pool).result, "four");  // kept entries keep their priority
    EXPECT_EQ(next_done(pool).result, "two");
    EXPECT_FALSE(rejected.ran);
}

TEST(JobPool, ReprioritizeRejectingEverythingEmptiesTheQueue) {
    BusyPool busy;
    Pool& pool = busy.pool;
    for (int slot : {5, 3, 8}) pool.submit(slot, 0, 1, [] { return std::string("never"); });
    EXPECT_EQ(pool.reprioritize([](int) { return false; }), (std::vector<int>{5, 3, 8}));
    EXPECT_EQ(pool.queued(), 0u);
    EXPECT_TRUE(pool.reprioritize([](int) { return false; }).empty());
    busy.release();
    EXPECT_TRUE(pool.stop(PATIENCE));
    EXPECT_FALSE(pool.done().try_recv());
}

// A job that throws is answered by its failure answer, or by nothing without one; either way
// the one worker survives and runs the slot's next job.
TEST(JobPool, AThrowingJobIsAnsweredAndItsWorkerGoesOn) {
    base::log::Capture log;
    Pool pool(1);
    const auto thrower = [](const char* what) {
        return [what]() -> std::string { throw std::runtime_error(what); };
    };
    pool.submit(6, 1, 1, thrower("render failed"),
                {.cancel = nullptr, .on_throw = [](std::string message) { return "failed: " + message; }});
    const DoneT failed = next_done(pool);
    EXPECT_EQ(failed.slot, 6);
    EXPECT_EQ(failed.tag, 1u);
    EXPECT_EQ(failed.result, "failed: render failed");

    pool.submit(6, 2, 1, thrower("unanswered"));
    pool.submit(7, 3, 0, [] { return std::string("after"); });
    const DoneT after = next_done(pool);
    EXPECT_EQ(after.tag, 3u);
    EXPECT_EQ(after.result, "after");
    EXPECT_FALSE(pool.done().try_recv());  // nothing for the unanswered one
    {
        std::lock_guard live(pool.shared()->live_lock);
        EXPECT_EQ(pool.shared()->live.size(), 1u);
    }
    int logged = 0;
    for (const auto& line : log.lines())
        logged += line.find("ERROR") != std::string::npos &&
                  (line.find("render failed") != std::string::npos || line.find("unanswered") != std::string::npos);
    EXPECT_EQ(logged, 2);
    EXPECT_TRUE(pool.stop(PATIENCE));
}

// A job that runs until its flag says stop, then answers how it ended.
Job<std::string> until_cancelled(std::shared_ptr<base::CancelFlag> flag, std::latch& started) {
    return [flag, &started] {
        started.count_down();
        const auto until = std::chrono::steady_clock::now() + PATIENCE;
        while (!flag->load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        return std::string(flag->load() ? "cancelled" : "ran out");
    };
}

// A newer job of a running job's slot sets that job's flag, and the one worker goes on to the
// newer job as soon as the running one gave up; a job of another slot leaves it alone.
TEST(JobPool, ANewerJobOfARunningSlotCancelsItAndRunsNext) {
    Pool pool(1);
    std::latch started(1);
    auto flag = std::make_shared<base::CancelFlag>(false);
    pool.submit(1, 1, 1, until_cancelled(flag, started), {.cancel = flag, .on_throw = {}});
    started.wait();
    pool.submit(2, 2, 0, [] { return std::string("other slot"); });
    EXPECT_FALSE(flag->load());
    pool.submit(1, 3, 0, [] { return std::string("newer"); });
    EXPECT_TRUE(flag->load());
    EXPECT_EQ(next_done(pool).result, "cancelled");
    // The worker's next job is the slot's newer one (of two at one priority, the newer first).
    EXPECT_EQ(next_done(pool).result, "newer");
    EXPECT_EQ(next_done(pool).result, "other slot");
    EXPECT_TRUE(pool.stop(PATIENCE));
}

// Stopping tells the running jobs to stop, so stop does not wait for them to finish their work.
TEST(JobPool, StopCancelsTheRunningJobs) {
    Pool pool(2);
    std::latch started(2);
    std::vector<std::shared_ptr<base::CancelFlag>> flags;
    for (int slot = 0; slot < 2; ++slot) {
        flags.push_back(std::make_shared<base::CancelFlag>(false));
        pool.submit(slot, 0, 1, until_cancelled(flags.back(), started), {.cancel = flags.back(), .on_throw = {}});
    }
    started.wait();
    EXPECT_TRUE(pool.stop(PATIENCE));
    for (const auto& flag : flags) EXPECT_TRUE(flag->load());
    for (int i = 0; i < 2; ++i) EXPECT_EQ(next_done(pool).result, "cancelled");
}

TEST(JobPool, JobsOfDifferentSlotsRunInParallel) {
    Pool pool(3);
    std::latch all_running(3);
    for (int slot = 0; slot < 3; ++slot) {
        pool.submit(slot, 0, 1, [&] {
            all_running.arrive_and_wait();  // only returns when three jobs run at once
            return std::string("done");
        });
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(next_done(pool).result, "done");
}

TEST(JobPool, ResultsOfOneSlotArriveInSubmissionOrder) {
    Pool pool(4);
    for (int i = 0; i < 50; ++i) {
        auto ran = std::make_shared<std::latch>(1);
        pool.submit(1, static_cast<std::uint64_t>(i), 1, [ran, i] {
            ran->count_down();
            return std::to_string(i);
        });
        ran->wait();  // so that no submission replaces a waiting one
    }
    for (int i = 0; i < 50; ++i) EXPECT_EQ(next_done(pool).tag, static_cast<std::uint64_t>(i));
}

TEST(JobPool, TheSentHookIsToldEachSlotOnceItsResultCanBeReceived) {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> told;
    bool late_hook_ran = false;
    const auto told_at_least = [&](std::size_t n) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, PATIENCE, [&] { return told.size() >= n; });
    };
    Pool pool(1);
    pool.notify_sent([&](const int& slot) {
        std::lock_guard guard(lock);
        told.push_back(slot);
        changed.notify_all();
    });
    pool.submit(3, 30, 0, [] { return std::string("a"); });
    ASSERT_TRUE(told_at_least(1));
    const auto first = pool.done().try_recv();
    ASSERT_TRUE(first) << "told before the result was in the channel";
    EXPECT_EQ(first->slot, 3);

    // Only before the workers start: a later hook is not taken.
    pool.notify_sent([&](const int&) { late_hook_ran = true; });
    pool.submit(4, 40, 0, [] { return std::string("b"); });
    ASSERT_TRUE(told_at_least(2));
    ASSERT_TRUE(pool.done().try_recv());
    pool.stop(PATIENCE);
    EXPECT_EQ(told, (std::vector<int>{3, 4}));
    EXPECT_FALSE(late_hook_ran);
}

TEST(JobPool, DurationText) {
    const struct {
        const char* name;
        std::chrono::nanoseconds d;
        const char* text;
    } cases[] = {{"two_seconds", 2s, "2s"},    {"fraction", 1500ms, "1.5s"}, {"millis", 50ms, "50ms"},
                 {"micros", 40us, "40µs"},     {"nanos", 7ns, "7ns"},        {"zero", 0ns, "0ns"},
                 {"fine", 1000001us, "1.000001s"}};
    for (const auto& c : cases) EXPECT_EQ(duration_text(c.d), c.text) << c.name;
}

}  // namespace
}  // namespace zorva::preview::pool
