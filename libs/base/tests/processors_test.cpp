#include "zorva/base/processors.h"

#include <sched.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "in_child.h"

namespace zorva::base {
namespace {

// The first `count` processors of the ones this process may run on.
cpu_set_t first_of_ours(int count) {
    cpu_set_t ours, chosen;
    CPU_ZERO(&ours);
    CPU_ZERO(&chosen);
    EXPECT_EQ(::sched_getaffinity(0, sizeof ours, &ours), 0);
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&chosen) < count; ++cpu)
        if (CPU_ISSET(cpu, &ours)) CPU_SET(cpu, &chosen);
    return chosen;
}

TEST(UsableProcessors, AreTheOnesThisProcessMayRunOn) {
    cpu_set_t ours;
    ASSERT_EQ(::sched_getaffinity(0, sizeof ours, &ours), 0);
    const int all = CPU_COUNT(&ours);
    EXPECT_EQ(usable_processors(), static_cast<unsigned>(all));
    // Narrowed in a child, as taskset or a container's cpuset narrows a process; the
    // machine's count stays what it was.
    for (const int count : {1, 2, 3}) {
        if (count > all) break;
        const std::string seen = zorva_test::in_child([count](std::string& out) {
            const cpu_set_t chosen = first_of_ours(count);
            if (::sched_setaffinity(0, sizeof chosen, &chosen) != 0) {
                out = "sched_setaffinity failed";
                return;
            }
            out = std::to_string(usable_processors()) + " of " + std::to_string(std::thread::hardware_concurrency());
        });
        EXPECT_EQ(seen, std::to_string(count) + " of " + std::to_string(std::thread::hardware_concurrency()));
    }
}

}  // namespace
}  // namespace zorva::base
