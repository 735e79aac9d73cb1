// Where the agent keeps its log and lock, for every mix of the variables it reads, and the
// shared temporary folder taken only when it is this user's alone.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "agent_fixtures.h"
#include "loupedeck_zorva/platform.h"

namespace {

using namespace agent_test;
using loupedeck_zorva::platform::data_dir;
using loupedeck_zorva::platform::Environment;

// One set of variables and the folder it must lead to. An unset variable is std::nullopt, which is
// not the same as an empty one: an empty home still gives a path, while an unset home lets the
// runtime folder have its turn.
struct FolderCase {
    // Becomes the last part of the test's name, so it must be unique within the list and hold only
    // letters, digits and underscores.
    const char* label;
    std::optional<std::string> home;
    std::optional<std::string> state;
    std::optional<std::string> runtime;
    std::string expected;  // "{temp}" stands for the private temporary folder
};

class DataFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(DataFolder, FollowsTheVariables) {
    TempDir temp;
    // The variables are passed in as values and the process's own environment is left alone. The
    // user id is the real one, because the folder made in the temporary directory will belong to
    // this user.
    Environment env{GetParam().home, GetParam().state, GetParam().runtime, temp.path(), ::getuid()};
    auto expected = GetParam().expected;
    // Worked out inside the test, since the temporary path does not exist yet when the case list
    // is built; that is why the cases carry a placeholder.
    const auto private_temp = (temp / ("Kelvara Zorva-" + std::to_string(::getuid()))).string();
    if (expected == "{temp}") expected = private_temp;
    const auto got = data_dir(env);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->string(), expected);
    // Only the temporary folder is made here.
    EXPECT_EQ(fs::exists(private_temp), GetParam().expected == "{temp}");
}

// The cases fix the order of choice: an absolute state folder, then home, then an absolute runtime
// folder, then the temporary one. With state "state" and home "/home/an", the relative state is
// passed over and home decides.
INSTANTIATE_TEST_SUITE_P(
    Environments, DataFolder,
    testing::Values(
        FolderCase{"home", "/home/an", std::nullopt, std::nullopt, "/home/an/.local/state/Kelvara Zorva"},
        FolderCase{"state_over_home", "/home/an", "/var/state/an", "/run/user/1", "/var/state/an/Kelvara Zorva"},
        FolderCase{"state_without_home", std::nullopt, "/var/state/an", "/run/user/1", "/var/state/an/Kelvara Zorva"},
        FolderCase{"relative_state_ignored", "/home/an", "state", std::nullopt, "/home/an/.local/state/Kelvara Zorva"},
        FolderCase{"empty_state_ignored", "/home/an", "", std::nullopt, "/home/an/.local/state/Kelvara Zorva"},
        FolderCase{"empty_home_is_relative", "", std::nullopt, "/run/user/1", ".local/state/Kelvara Zorva"},
        FolderCase{"relative_home_unchanged", "an", std::nullopt, std::nullopt, "an/.local/state/Kelvara Zorva"},
        FolderCase{"home_over_runtime", "/home/an", std::nullopt, "/run/user/1", "/home/an/.local/state/Kelvara Zorva"},
        FolderCase{"runtime_without_home", std::nullopt, std::nullopt, "/run/user/1", "/run/user/1/Kelvara Zorva"},
        FolderCase{"relative_runtime_ignored", std::nullopt, std::nullopt, "run", "{temp}"},
        FolderCase{"empty_runtime_ignored", std::nullopt, "", "", "{temp}"},
        FolderCase{"nothing_set", std::nullopt, std::nullopt, std::nullopt, "{temp}"}),
    [](const auto& info) { return std::string(info.param.label); });

// With all three variables unset, the temporary folder is the only choice left.
Environment bare(const fs::path& temp, uid_t uid = ::getuid()) { return {std::nullopt, std::nullopt, std::nullopt, temp, uid}; }

// The second call finds the folder the first one made and must accept it, as a restarted agent
// would need.
TEST(DataFolderInTemp, IsMadePrivateAndTakenAgain) {
    TempDir temp;
    const auto first = data_dir(bare(temp.path()));
    ASSERT_TRUE(first) << first.error();
    struct stat st {};
    // lstat does not follow links, so a symbolic link in this place would fail the directory check
    // below.
    ASSERT_EQ(::lstat(first->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits and leaves the permissions, which must be the owner's
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const auto again = data_dir(bare(temp.path()));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, *first);
}

struct Planted {
    const char* label;
    // Puts something at the folder's path before data_dir looks there. It is a function because
    // that path is known only once the test runs.
    std::function<void(const fs::path& folder)> plant;
    bool other_owner = false;  // the folder is looked at as another user's process would
};

class PlantedTempFolder : public testing::TestWithParam<Planted> {};

// What someone else may have put there first is refused, whatever it is.
TEST_P(PlantedTempFolder, IsRefused) {
    TempDir temp;
    // Needs no second account: the folder is made by the real user, and data_dir is told that the
    // user is the next id. For user 1000 it looks for the folder ending in 1001 and finds it owned
    // by 1000.
    const uid_t uid = GetParam().other_owner ? ::getuid() + 1 : ::getuid();
    // Must be the very name data_dir builds for this id; otherwise it would miss the planted entry
    // and make a folder of its own.
    const auto folder = temp / ("Kelvara Zorva-" + std::to_string(uid));
    GetParam().plant(folder);
    const auto got = data_dir(bare(temp.path(), uid));
    ASSERT_FALSE(got) << "took " << got->string();
    // The reason must open with the planted path, which ties the refusal to that entry.
    EXPECT_TRUE(got.error().starts_with(folder.string() + ": ")) << got.error();
}

// The permission cases call chmod after mkdir because the process's umask can clear bits from the
// mode given to mkdir: under 022, asking for 0777 yields 0755.
INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedTempFolder,
    testing::Values(
        Planted{"other_owner", [](const fs::path& f) { ::mkdir(f.c_str(), 0700); }, true},
        Planted{"group_readable", [](const fs::path& f) { ::mkdir(f.c_str(), 0700), ::chmod(f.c_str(), 0750); }},
        Planted{"world_writable", [](const fs::path& f) { ::mkdir(f.c_str(), 0700), ::chmod(f.c_str(), 0777); }},
        Planted{"file", [](const fs::path& f) { write_file(f, "x"); }},
        Planted{"link_to_own_folder",
                [](const fs::path& f) {
                    // The target is a private folder of the same user, so the link itself is the
                    // only ground for refusal.
                    const auto target = f.parent_path() / "elsewhere";
                    ::mkdir(target.c_str(), 0700);
                    fs::create_directory_symlink(target, f);
                }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DataFolderInTemp, UnusableTemporaryFolderGivesTheReason) {
    TempDir temp;
    write_file(temp / "not-a-folder", "");
    // A regular file stands where the parent directory should be, so nothing can be created below
    // it and the system's own error text has to reach the caller.
    const auto got = data_dir(bare(temp / "not-a-folder"));
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().find("Not a directory"), std::string::npos) << got.error();
}

}  // namespace
