/*
 * Checks that background work runs at a lowered priority while the calling thread and the pool's
 * workers keep theirs. The first test repeats itself in a child process; the second follows one
 * helper thread through several jobs, an exception and a caller that is already lowered. Results
 * written on other threads are read after a join, or after run_in_background() returns, by when
 * the work is done.
 */
#include "zorva/base/background.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "zorva/base/parallel.h"
#include "zorva/base/thread_name.h"
#include "rerun_child.h"

namespace zorva::base {
namespace {

// On Linux each thread has its own nice value, and PRIO_PROCESS takes a thread id.
int nice_of_this_thread() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

// Run in a fresh process, where this thread is the first to need the data-parallel pool,
// which shows whether its workers inherit the lowered priority.
TEST(Background, LowersOnlyTheCallingThreadNotThePoolsWorkersOrOtherThreads) {
    // The variable marks the child, which skips this branch; without it the child would start
    // another.
    if (std::getenv("ZORVA_BACKGROUND_POOL_CHILD") == nullptr) {
        const auto child = zorva_test::rerun_in_child(
            "Background.LowersOnlyTheCallingThreadNotThePoolsWorkersOrOtherThreads",
            {{"ZORVA_BACKGROUND_POOL_CHILD", "1"}}, 1);
        EXPECT_TRUE(child.ok) << child.text;
        // A filter that matches no test could also end well, so one passed test has to be seen.
        EXPECT_NE(child.text.find("[  PASSED  ] 1 test"), std::string::npos) << child.text;
        return;
    }
    const int normal = nice_of_this_thread();
    int lowered = normal;
    std::mutex m;
    std::map<pid_t, int> helpers;  // threads other than the background one that ran indices
    std::thread background([&] {
        become_background_thread();
        lowered = nice_of_this_thread();
        const pid_t self = gettid();
        (void)par_for(20000, [&](std::size_t i) {
            // volatile keeps the loop from being removed, so the indices last long enough for
            // workers to join in.
            volatile std::size_t spin = 0;
            for (std::size_t k = 0; k < 2000; ++k) spin = spin + k * i;
            if (gettid() == self) return;
            std::lock_guard lock(m);
            // emplace keeps a worker's first reading.
            helpers.emplace(gettid(), nice_of_this_thread());
        });
    });
    background.join();
    // 19 is the highest nice value, and the system clamps to it.
    EXPECT_EQ(lowered, std::min(normal + BACKGROUND_NICE, 19));
    EXPECT_EQ(nice_of_this_thread(), normal);
    // With a single thread there would be no workers whose priority could be compared.
    ASSERT_GT(concurrency(), 1u);
    ASSERT_FALSE(helpers.empty()) << "no worker of the pool took part";
    for (const auto& [tid, nice] : helpers) EXPECT_EQ(nice, normal) << "worker " << tid;
}

struct Ran {
    pid_t tid = 0;
    int nice = 0;
    std::string name;
    std::size_t indices = 0;
};

// Work run in the background, with a loop of its own inside.
Ran run_there() {
    Ran ran;
    run_in_background([&] {
        ran.tid = gettid();
        ran.nice = nice_of_this_thread();
        ran.name = std::string(current_thread_name());
        // Atomic because par_for may run indices on several threads at once.
        std::atomic<std::size_t> n{0};
        (void)par_for(1000, [&](std::size_t) { n.fetch_add(1, std::memory_order_relaxed); });
        ran.indices = n.load();
    });
    return ran;
}

TEST(Background, WorkRunInTheBackgroundIsLoweredAndDoneOnReturnWhileTheCallerKeepsItsPriority) {
    const int normal = nice_of_this_thread();
    const int background = std::min(normal + BACKGROUND_NICE, 19);
    pid_t caller = 0;
    int caller_after = 0;
    Ran first, second;
    std::string thrown;
    // A thread of its own, as a job worker: its helper starts and ends with it.
    std::thread worker([&] {
        // The name should show up on the helper too, which the check of first.name confirms.
        set_current_thread_name("zorva-job-7");
        caller = gettid();
        first = run_there();
        second = run_there();
        try {
            // Thrown in the background work, expected in the caller with its message intact.
            run_in_background([] { throw std::runtime_error("lost the file"); });
        } catch (const std::runtime_error& e) {
            thrown = e.what();
        }
        caller_after = nice_of_this_thread();
    });
    worker.join();
    EXPECT_NE(first.tid, caller);
    EXPECT_EQ(first.nice, background);
    EXPECT_EQ(first.name, "zorva-job-7");
    EXPECT_EQ(first.indices, 1000u);
    EXPECT_EQ(second.tid, first.tid) << "one helper per calling thread, not one per job";
    EXPECT_EQ(second.indices, 1000u);
    EXPECT_EQ(thrown, "lost the file");
    EXPECT_EQ(caller_after, normal);

    // A thread that lowered itself runs it in place.
    Ran here;
    pid_t lowered = 0;
    std::thread already([&] {
        become_background_thread();
        lowered = gettid();
        here = run_there();
    });
    already.join();
    // Equal ids show that the work ran on the calling thread itself.
    EXPECT_EQ(here.tid, lowered);
    EXPECT_EQ(here.nice, background);
    EXPECT_EQ(here.indices, 1000u);
}

}  // namespace
}  // namespace zorva::base
