#include "zorva/base/crew.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "zorva/base/thread_name.h"

namespace zorva::base {
namespace {

void spin_for(std::chrono::microseconds d) {
    const auto until = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
}

TEST(Crew, VisitsEveryIndexOnceWithAtMostItsWorkersAtOnce) {
    struct Case {
        std::size_t count, workers;
    };
    for (const Case c : {Case{0, 4}, Case{1, 4}, Case{3, 8}, Case{50, 1}, Case{50, 0}, Case{200, 3}, Case{64, 16}}) {
        std::vector<std::atomic<int>> seen(c.count);
        std::atomic<std::size_t> running{0}, most{0};
        std::mutex lock;
        std::map<std::thread::id, std::vector<std::size_t>> by_thread;
        const Completion done = crew_for(c.count, Crew{c.workers}, [&](std::size_t i) {
            const std::size_t now = running.fetch_add(1) + 1;
            std::size_t seen_most = most.load();
            while (now > seen_most && !most.compare_exchange_weak(seen_most, now)) {
            }
            ++seen[i];
            {
                std::lock_guard hold(lock);
                by_thread[std::this_thread::get_id()].push_back(i);
            }
            spin_for(std::chrono::microseconds(50));
            running.fetch_sub(1);
        });
        EXPECT_EQ(done, Completion::Done);
        for (std::size_t i = 0; i < c.count; ++i) ASSERT_EQ(seen[i].load(), 1) << c.count << " at " << i;
        EXPECT_LE(most.load(), std::max<std::size_t>(c.workers, 1)) << c.count << " items, " << c.workers;
        // Indices go out in order: each thread met its own in increasing order.
        for (const auto& [thread, indices] : by_thread) EXPECT_TRUE(std::is_sorted(indices.begin(), indices.end()));
    }
}

// On a thread of its own, so that the test program's main thread keeps its name.
TEST(Crew, WorkersCarryTheCrewsNameWhileTheyWork) {
    std::thread([] {
        set_current_thread_name("crew-caller");
        for (const std::size_t first : {std::size_t{1}, std::size_t{0}}) {
            std::mutex lock;
            std::map<std::size_t, std::string> names;
            std::set<std::string> after;
            with_helpers(
                Crew{4, "copy-", first},
                [&](std::size_t k) {
                    std::lock_guard hold(lock);
                    names[k] = std::string(current_thread_name());
                },
                [&] {
                    std::lock_guard hold(lock);
                    names[0] = std::string(current_thread_name());
                });
            EXPECT_EQ(names.size(), 4u);
            for (const auto& [k, name] : names) {
                if (k == 0 && first == 1)
                    EXPECT_EQ(name, "crew-caller");
                else
                    EXPECT_EQ(name, "copy-" + std::to_string(k));
            }
            EXPECT_EQ(current_thread_name(), "crew-caller") << "the caller gets its name back";
        }
        // An unnamed crew leaves names alone; the pool's threads keep theirs after a named one.
        std::set<std::string> seen;
        std::mutex lock;
        (void)crew_for(64, Crew{4}, [&](std::size_t) {
            std::lock_guard hold(lock);
            seen.emplace(current_thread_name());
            spin_for(std::chrono::microseconds(20));
        });
        for (const std::string& name : seen)
            EXPECT_TRUE(name == "crew-caller" || name.starts_with("zorva-worker-")) << name;
    }).join();
}

// A worker that waits for its nested loop takes no other worker of its crew onto its thread:
// workers that wait on one another (an order of results) would otherwise deadlock there.
TEST(Crew, AWorkerWaitingForItsNestedLoopTakesNoOtherWorker) {
    thread_local int depth = 0;
    std::atomic<int> deepest{0};
    const auto work = [&] {
        const int d = ++depth;
        int seen = deepest.load();
        while (d > seen && !deepest.compare_exchange_weak(seen, d)) {
        }
        // Pieces of uneven length: a worker done with its own waits for those others took.
        (void)par_for(8, [](std::size_t i) { spin_for(std::chrono::microseconds(50 + 100 * (i % 3))); });
        --depth;
    };
    oneapi::tbb::task_arena three(3);
    three.execute([&] {
        for (int round = 0; round < 20; ++round) with_helpers(Crew{8}, [&](std::size_t) { work(); }, work);
    });
    EXPECT_EQ(deepest.load(), 1);
}

// The caller tells waiting helpers to end; a helper no thread was free for starts when the
// caller waits at the end, so it never waits for one that cannot start.
TEST(Crew, HelpersWaitingForTheCallerEndWhenItSaysSo) {
    for (const int threads : {1, 2}) {
        oneapi::tbb::task_arena arena(threads);
        std::atomic<int> ended{0};
        arena.execute([&] {
            std::mutex lock;
            std::condition_variable changed;
            bool stop = false;
            with_helpers(
                Crew{4},
                [&](std::size_t) {
                    std::unique_lock hold(lock);
                    changed.wait(hold, [&] { return stop; });
                    ++ended;
                },
                [&] {
                    {
                        std::lock_guard hold(lock);
                        stop = true;
                    }
                    changed.notify_all();
                });
        });
        EXPECT_EQ(ended.load(), 3) << threads;
    }
}

TEST(Crew, AFlagStopsTheItemsNotStarted) {
    CancelFlag cancel{false};
    std::atomic<std::size_t> ran{0};
    EXPECT_EQ(crew_for(
                  10'000, Crew{4},
                  [&](std::size_t) {
                      if (++ran == 20) cancel = true;
                  },
                  &cancel),
              Completion::Cancelled);
    EXPECT_LT(ran.load(), 20u + 4u) << "only the items running when it was set finish";
    ran = 0;
    EXPECT_EQ(crew_for(10, Crew{4}, [&](std::size_t) { ++ran; }, &cancel), Completion::Cancelled);
    EXPECT_EQ(ran.load(), 0u);
    // Set during the last item: every item ran, and the loop is done.
    cancel = false;
    EXPECT_EQ(crew_for(
                  3, Crew{1}, [&](std::size_t i) { cancel = i == 2; }, &cancel),
              Completion::Done);
    // A scope's flag reaches the helpers and stops the loop with a throw.
    CancelFlag scoped{false};
    ran = 0;
    {
        const CancelScope scope(&scoped);
        EXPECT_THROW((void)crew_for(10'000, Crew{4},
                                    [&](std::size_t) {
                                        if (++ran == 20) scoped = true;
                                    }),
                     Cancelled);
    }
    EXPECT_LT(ran.load(), 20u + 4u);
}

TEST(Crew, AThrowStopsTheOthersAndReachesTheCaller) {
    std::atomic<std::size_t> ran{0};
    EXPECT_THROW((void)crew_for(10'000, Crew{4},
                                [&](std::size_t i) {
                                    ++ran;
                                    if (i == 10) throw std::runtime_error("item 10");
                                }),
                 std::runtime_error);
    EXPECT_LT(ran.load(), 10'000u);
    // From a helper or the caller, the first one thrown.
    EXPECT_THROW(with_helpers(
                     Crew{3}, [](std::size_t) { throw std::logic_error("helper"); }, [] {}),
                 std::logic_error);
    EXPECT_THROW(with_helpers(
                     Crew{3}, [](std::size_t) {}, [] { throw std::out_of_range("caller"); }),
                 std::out_of_range);
}

}  // namespace
}  // namespace zorva::base
