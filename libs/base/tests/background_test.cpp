#include "zorva/base/background.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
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

}  // namespace
}  // namespace zorva::base
