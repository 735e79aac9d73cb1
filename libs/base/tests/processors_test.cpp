#include "zorva/base/processors.h"

#include <sched.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "in_child.h"
#include "test_dirs.h"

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

// Worker counts are planned from this one count: a source elsewhere asking the machine for
// its count would plan past a narrowed process (a container, taskset) and apart from the pool.
TEST(UsableProcessors, AreTheOnlyProcessorCountOutsideThisLibrary) {
    namespace fs = std::filesystem;
    const fs::path root(zorva_test_source_dir);
    const std::string asked = std::string("hardware_") + "concurrency";
    std::vector<std::string> found;
    // A source that once asked: the walk must reach it, or it proves nothing.
    const fs::path once_asked = root / "libs/engine/src/import/scan.cpp";
    bool reached = false;
    for (const char* top : {"libs", "apps", "quarn-libs", "bench", "fuzz", "tests"}) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(root / top, error), end; !error && it != end; it.increment(error)) {
            const fs::path& path = it->path();
            if (it->is_directory() && path == root / "libs/base") {
                it.disable_recursion_pending();
                continue;
            }
            const auto ext = path.extension();
            if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".cc")) continue;
            std::ifstream in(path, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            reached = reached || path == once_asked;
            if (text.find(asked) != std::string::npos) found.push_back(fs::relative(path, root).string());
        }
    }
    EXPECT_TRUE(reached) << "the sources were not found under " << root;
    EXPECT_EQ(found, std::vector<std::string>{}) << "use base::usable_processors() or base::concurrency()";
}

}  // namespace
}  // namespace zorva::base
