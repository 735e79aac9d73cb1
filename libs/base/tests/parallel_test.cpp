#include "zorva/base/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_group.h>

#include "zorva/base/guard.h"
#include "zorva/base/thread_name.h"
#include "rerun_child.h"

namespace zorva::base {
namespace {

TEST(Parallel, ForVisitsEveryIndexOnce) {
    for (std::size_t count : {0u, 1u, 7u, 1000u, 100003u}) {
        std::vector<std::atomic<int>> seen(count);
        EXPECT_EQ(par_for(count, [&](std::size_t i) { ++seen[i]; }), Completion::Done);
        for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i].load(), 1) << count << " at " << i;
    }
}

TEST(Parallel, ChunksCoverTheRangeInOrderOfTheirStarts) {
    struct Case {
        std::size_t count, chunk;
        std::vector<std::pair<std::size_t, std::size_t>> pieces;
    };
    const Case cases[] = {
        {10, 4, {{0, 4}, {4, 8}, {8, 10}}},
        {8, 4, {{0, 4}, {4, 8}}},
        {3, 100, {{0, 3}}},
        {3, 0, {{0, 1}, {1, 2}, {2, 3}}},
        {0, 5, {}},
    };
    for (const Case& c : cases) {
        std::mutex m;
        std::set<std::pair<std::size_t, std::size_t>> got;
        (void)par_chunks(c.count, c.chunk, [&](std::size_t b, std::size_t e) {
            std::lock_guard lock(m);
            got.emplace(b, e);
        });
        EXPECT_EQ(std::vector(got.begin(), got.end()), c.pieces) << c.count << " by " << c.chunk;
    }
}

TEST(Parallel, SpanChunksNameTheirFirstElement) {
    std::vector<int> items(1001, 0);
    (void)par_chunks(std::span<int>(items), 64, [](std::size_t first, std::span<int> part) {
        EXPECT_LE(part.size(), 64u);
        for (std::size_t k = 0; k < part.size(); ++k) part[k] = static_cast<int>(first + k);
    });
    for (std::size_t i = 0; i < items.size(); ++i) ASSERT_EQ(items[i], static_cast<int>(i));
}

TEST(Parallel, ASetFlagStopsTheLoop) {
    CancelFlag cancel{false};
    std::atomic<std::size_t> ran{0};
    const std::size_t count = 1'000'000;
    const Completion c = par_for(
        count,
        [&](std::size_t) {
            if (++ran == 100) cancel = true;
        },
        &cancel);
    EXPECT_EQ(c, Completion::Cancelled);
    // Indices already running when the flag was set finish; no other one starts.
    EXPECT_LT(ran.load(), 100 + 64 * concurrency());
    // A flag set before the loop: nothing runs.
    ran = 0;
    EXPECT_EQ(par_for(10, [&](std::size_t) { ++ran; }, &cancel), Completion::Cancelled);
    EXPECT_EQ(ran.load(), 0u);
    // A clear flag changes nothing.
    cancel = false;
    EXPECT_EQ(par_for(10, [&](std::size_t) { ++ran; }, &cancel), Completion::Done);
    EXPECT_EQ(ran.load(), 10u);
}

// Loops started inside a scope, and the loops nested in their pieces on the workers, stop at
// its flag and throw, so the code between them and the scope never sees a half-made result.
TEST(Parallel, AScopesFlagStopsItsLoopsAndTheirNestedOnesWithAThrow) {
    CancelFlag cancel{false};
    std::atomic<std::size_t> inner_ran{0};
    bool after_the_loop = false;
    {
        const CancelScope scope(&cancel);
        EXPECT_THROW(
            {
                (void)par_for(1000, [&](std::size_t) {
                    (void)par_for(1000, [&](std::size_t) {
                        if (++inner_ran == 5000) cancel = true;
                    });
                });
                after_the_loop = true;
            },
            Cancelled);
        EXPECT_FALSE(after_the_loop);
        EXPECT_LT(inner_ran.load(), 1'000'000u);
        // Set before the loop: nothing runs.
        std::atomic<std::size_t> ran{0};
        EXPECT_THROW((void)par_for(10, [&](std::size_t) { ++ran; }), Cancelled);
        EXPECT_EQ(ran.load(), 0u);
        // An inner scope without a flag shields its loops; the outer one counts again after it.
        {
            const CancelScope none(nullptr);
            EXPECT_EQ(par_for(10, [&](std::size_t) { ++ran; }), Completion::Done);
            EXPECT_EQ(scope_flag(), nullptr);
        }
        EXPECT_EQ(scope_flag(), &cancel);
        EXPECT_EQ(ran.load(), 10u);
        // A loop's own flag still answers Cancelled without a throw when it alone is set.
        CancelFlag own{true};
        cancel = false;
        EXPECT_EQ(par_for(10, [&](std::size_t) { ++ran; }, &own), Completion::Cancelled);
    }
    // Out of the scope the flag is nobody's business.
    cancel = true;
    EXPECT_EQ(scope_flag(), nullptr);
    std::atomic<std::size_t> ran{0};
    EXPECT_EQ(par_for(10, [&](std::size_t) { ++ran; }), Completion::Done);
    EXPECT_EQ(ran.load(), 10u);
    // A guard at a library's entry reports it as cancelled.
    const auto guarded_result = guarded(
        [&]() -> std::expected<int, ErrorKind> {
            const CancelScope scope(&cancel);
            (void)par_for(10, [](std::size_t) {});
            return 1;
        },
        [](ErrorKind kind, std::string_view) { return kind; });
    EXPECT_EQ(guarded_result, std::unexpected(ErrorKind::Cancelled));
}

TEST(Parallel, AThrowStopsTheOtherPiecesAndReachesTheCaller) {
    std::atomic<std::size_t> ran{0};
    EXPECT_THROW(par_for(1'000'000,
                         [&](std::size_t i) {
                             ++ran;
                             if (i == 10) throw std::runtime_error("index 10");
                         }),
                 std::runtime_error);
    EXPECT_LT(ran.load(), 1'000'000u);
}

// Pieces still running when another one stops the loop (a flag seen, a throw) finish what they
// are in: tbb algorithms nested in them, such as a parallel_invoke inside a filter, run all
// their tasks, so no piece reads a result that was never made.
TEST(Parallel, PiecesRunningWhenTheLoopStopsFinishTheirNestedWork) {
    const std::size_t pieces = std::max<std::size_t>(concurrency(), 2) * 4;
    for (const bool by_throw : {false, true}) {
        SCOPED_TRACE(by_throw ? "a throw" : "a flag");
        CancelFlag cancel{false};
        std::atomic<std::size_t> started{0};
        std::atomic<std::size_t> skipped{0};
        const auto body = [&](std::size_t i) {
            ++started;
            if (i == 0) {
                // Stop once others are surely inside their piece.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                while (started.load() < 3 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (by_throw) throw std::runtime_error("stop");
                cancel = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            bool left = false, right = false;
            oneapi::tbb::parallel_invoke([&] { left = true; }, [&] { right = true; });
            if (!left || !right) ++skipped;
        };
        if (by_throw) {
            EXPECT_THROW((void)par_for(pieces, body), std::runtime_error);
        } else {
            EXPECT_EQ(par_for(pieces, body, &cancel), Completion::Cancelled);
        }
        EXPECT_GT(started.load(), 1u);
        EXPECT_EQ(skipped.load(), 0u);
    }
}

// par_invoke: every callable runs once; a throw reaches the caller after the sibling that was
// running has made what its nested work makes.
TEST(Parallel, InvokeRunsEachOnceAndASiblingsThrowLeavesTheOtherWhole) {
    std::atomic<int> a{0}, b{0}, c{0};
    par_invoke([&] { ++a; }, [&] { ++b; }, [&] { ++c; });
    EXPECT_EQ(a.load() * 100 + b.load() * 10 + c.load(), 111);

    std::atomic<bool> started{false};
    bool made = false;
    EXPECT_THROW(par_invoke(
                     [&] {
                         const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                         while (!started && std::chrono::steady_clock::now() < until) std::this_thread::yield();
                         throw std::runtime_error("first");
                     },
                     [&] {
                         started = true;
                         std::this_thread::sleep_for(std::chrono::milliseconds(10));
                         bool left = false, right = false;
                         par_invoke([&] { left = true; }, [&] { right = true; });
                         made = left && right;
                     }),
                 std::runtime_error);
    if (started) EXPECT_TRUE(made);
}

// The names of the threads that ran indices of a loop, the caller's included.
std::set<std::string> names_in_a_loop() {
    std::mutex m;
    std::set<std::string> names;
    std::atomic<int> waiting{0};
    (void)par_for(concurrency() * 64, [&](std::size_t) {
        // Keep each index busy a little so that the workers join in.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        while (std::chrono::steady_clock::now() < until) ++waiting;
        std::lock_guard lock(m);
        names.emplace(current_thread_name());
    });
    return names;
}

// On a thread of its own, so that the test program's main thread keeps its name.
TEST(Parallel, WorkersAreNamedAndCallersKeepTheirNames) {
    std::thread([] {
        set_current_thread_name("parallel-test");
        const std::size_t threads = concurrency();
        // On a busy machine with few cores the caller may run a whole loop alone before a
        // worker is scheduled: loops are run until a worker joined, for a few seconds at most.
        std::set<std::string> names = names_in_a_loop();
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (threads > 1 && names.size() < 2 && std::chrono::steady_clock::now() < give_up)
            names.merge(names_in_a_loop());
        EXPECT_EQ(current_thread_name(), "parallel-test");
        for (const std::string& n : names) {
            if (n == "parallel-test") continue;
            EXPECT_TRUE(n.starts_with("zorva-worker-")) << n;
            EXPECT_LE(os_thread_name(n).size(), os_thread_name_max);
        }
        if (threads > 1) {
            EXPECT_GT(names.size(), 1u);
        }
    }).join();
}

// Each thread that calls a loop has a pool of its own in oneTBB: the workers are named also
// when they first join the pool of a thread other than the one that started the naming. Run in
// a fresh process, where no worker has a name yet.
TEST(Parallel, WorkersAreNamedInEveryCallersPool) {
    if (std::getenv("ZORVA_WORKER_NAMES_CHILD") == nullptr) {
        const auto child = zorva_test::rerun_in_child("Parallel.WorkersAreNamedInEveryCallersPool",
                                                      {{"ZORVA_WORKER_NAMES_CHILD", "1"}}, 1);
        EXPECT_TRUE(child.ok) << child.text;
        EXPECT_NE(child.text.find("[  PASSED  ] 1 test"), std::string::npos) << child.text;
        return;
    }
    std::thread([] { name_worker_threads(); }).join();
    std::thread([] {
        set_current_thread_name("second-caller");
        const std::set<std::string> names = names_in_a_loop();
        for (const std::string& n : names) {
            if (n != "second-caller") {
                EXPECT_TRUE(n.starts_with("zorva-worker-")) << n;
            }
        }
        if (concurrency() > 1) {
            EXPECT_GT(names.size(), 1u);
        }
    }).join();
}

// A caller that waits in oneTBB's own task group may run pieces of the loops its tasks called
// meanwhile: it is no worker, and an unnamed one stays unnamed.
TEST(Parallel, ACallerWaitingInATaskGroupKeepsItsName) {
    std::thread([] {
        std::set<std::string> seen;
        for (int round = 0; round < 10; ++round) {
            oneapi::tbb::task_group group;
            for (std::size_t t = 0; t < concurrency(); ++t)
                group.run([] {
                    (void)par_for(64, [](std::size_t) {
                        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
                        while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
                    });
                });
            group.wait();
            seen.emplace(current_thread_name());
        }
        EXPECT_EQ(seen, std::set<std::string>{""});
    }).join();
}

TEST(Parallel, WakingTheWorkersReturnsFromAnyThreadAndInsideALoop) {
    std::vector<std::jthread> callers;
    for (int t = 0; t < 8; ++t)
        callers.emplace_back([] {
            for (int i = 0; i < 50; ++i) wake_workers();
        });
    std::atomic<std::size_t> visited{0};
    (void)par_for(256, [&](std::size_t) {
        wake_workers();
        ++visited;
    });
    callers.clear();
    EXPECT_EQ(visited.load(), 256u);
}

TEST(Parallel, ConcurrencyAndSlots) {
    EXPECT_GE(concurrency(), 1u);
    std::atomic<bool> inside{true};
    (void)par_for(1000, [&](std::size_t) {
        if (worker_slot() >= concurrency()) inside = false;
    });
    EXPECT_TRUE(inside.load());
}

}  // namespace
}  // namespace zorva::base
