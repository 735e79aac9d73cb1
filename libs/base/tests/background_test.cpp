#include "zorva/base/background.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "zorva/base/parallel.h"

namespace zorva::base {
namespace {

int nice_of_this_thread() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

// Run alone (as ctest runs each test) this thread is the first to need the data-parallel pool,
// which shows whether its workers inherit the lowered priority.
TEST(Background, LowersOnlyTheCallingThreadNotThePoolsWorkersOrOtherThreads) {
    const int normal = nice_of_this_thread();
    int lowered = normal;
    std::mutex m;
    std::map<pid_t, int> helpers;  // threads other than the background one that ran indices
    std::thread background([&] {
        become_background_thread();
        lowered = nice_of_this_thread();
        const pid_t self = gettid();
        (void)par_for(20000, [&](std::size_t i) {
            volatile std::size_t spin = 0;
            for (std::size_t k = 0; k < 2000; ++k) spin = spin + k * i;
            if (gettid() == self) return;
            std::lock_guard lock(m);
            helpers.emplace(gettid(), nice_of_this_thread());
        });
    });
    background.join();
    EXPECT_EQ(lowered, std::min(normal + BACKGROUND_NICE, 19));
    EXPECT_EQ(nice_of_this_thread(), normal);
    ASSERT_GT(concurrency(), 1u);
    ASSERT_FALSE(helpers.empty()) << "no worker of the pool took part";
    for (const auto& [tid, nice] : helpers) EXPECT_EQ(nice, normal) << "worker " << tid;
}

struct Ran {
    pid_t tid = 0;
    int nice = 0;
    std::size_t indices = 0;
};

// Work run at the normal priority, with a loop of its own inside.
Ran run_there() {
    Ran ran;
    run_at_normal_priority([&] {
        ran.tid = gettid();
        ran.nice = nice_of_this_thread();
        std::atomic<std::size_t> n{0};
        (void)par_for(1000, [&](std::size_t) { n.fetch_add(1, std::memory_order_relaxed); });
        ran.indices = n.load();
    });
    return ran;
}

TEST(Background, WorkAskedAtNormalPriorityRunsThereAndIsDoneOnReturn) {
    const int normal = nice_of_this_thread();
    // A thread at the normal priority runs it itself.
    const Ran here = run_there();
    EXPECT_EQ(here.tid, gettid());
    EXPECT_EQ(here.indices, 1000u);

    Ran handed;
    pid_t background_tid = 0;
    std::string thrown;
    std::thread background([&] {
        become_background_thread();
        background_tid = gettid();
        handed = run_there();
        try {
            run_at_normal_priority([] { throw std::runtime_error("lost the file"); });
        } catch (const std::runtime_error& e) {
            thrown = e.what();
        }
    });
    background.join();
    ASSERT_GT(concurrency(), 1u);
    EXPECT_NE(handed.tid, background_tid);
    EXPECT_EQ(handed.nice, normal);
    EXPECT_EQ(handed.indices, 1000u);
    EXPECT_EQ(thrown, "lost the file");
}

}  // namespace
}  // namespace zorva::base
