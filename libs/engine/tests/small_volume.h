#pragma once
// A full disk for real: one test of this program run again inside a user and mount
// namespace, with a 2 MiB tmpfs mounted over a folder whose path the child finds in
// ZORVA_TEST_FULL_DISK_DIR.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shared_tools.h"

namespace small_volume {

inline constexpr const char* DIR_VARIABLE = "ZORVA_TEST_FULL_DISK_DIR";

// The folder, inside the child; none in the test's first run.
inline const char* inside() { return std::getenv(DIR_VARIABLE); }

// Runs `test` ("Suite.Case") over the small volume mounted at `mount` (an empty folder) and
// expects it to pass; nothing is left on the folder afterwards.
inline void rerun_on_small_volume(const std::string& test, const std::filesystem::path& mount) {
    zorva_test::require_tool("unshare");
    std::filesystem::create_directory(mount);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "unshare -rm sh -c 'mount -t tmpfs -o size=2m none \"$0\" && " +
                                std::string(DIR_VARIABLE) + "=\"$0\" exec \"$1\" --gtest_filter=" + test + "' " +
                                zorva_test::shell_quote(mount) + " " + zorva_test::shell_quote(self);
    const auto run = zorva_test::run(command);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::is_empty(mount)) << "the small volume was not mounted over this folder";
}

}  // namespace small_volume
