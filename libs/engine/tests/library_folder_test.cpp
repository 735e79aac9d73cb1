/*
 * Exercises the library folder functions on real temporary folders: turning a path into a folder,
 * recognising a library, comparing folders, choosing the default place and naming the program. The
 * tests build small trees in which the names and kinds of entries matter, not their contents.
 * Those for the default place steer it through HOME and ZORVA_LIBRARY, set by scoped objects, so
 * an inner value holds until its block ends. The environment and the current folder belong to the
 * whole process, so these tests must not run side by side in threads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine_samples.h"
#include "shared_tools.h"
#include "zorva/base/log_capture.h"
#include "zorva/engine/library/folder.h"

namespace {

namespace fs = std::filesystem;
namespace library = zorva::engine::library;
using samples::EnvVar;
using ::testing::Contains;
using ::testing::HasSubstr;

// The stream is a temporary and closes at the end of the statement, so the file is complete on
// return. The parent folder must exist already, as a failure to open goes unreported.
void touch(const fs::path& p) { std::ofstream(p) << "x"; }

struct ResolveCase {
    // Becomes part of the test's name, for which GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    const char* path;           // inside the temporary folder
    const char* expected;       // inside the temporary folder; null: refused
};

class ResolveDir : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveDir, FindsTheLibraryFolder) {
    zorva_test::TempDir tmp;
    fs::create_directories(tmp / "lib");
    touch(tmp / "lib/catalog.snap");
    touch(tmp / "lib/catalog.log");
    touch(tmp / "lib/catalog.lock");
    touch(tmp / "lib/photo.jpg");
    // A folder that bears the snapshot's name. It must be taken as a folder itself, not swapped
    // for its parent as the file is.
    fs::create_directories(tmp / "folder/catalog.snap");

    const auto& c = GetParam();
    const auto got = library::resolve_dir(tmp / c.path);
    if (c.expected) {
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ(*got, tmp / c.expected);
    } else {
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message(), (tmp / c.path).string() + " is a file; a library is a folder");
    }
}

// A catalog file stands for the folder around it, so lib/catalog.snap gives lib. A path where
// nothing exists is returned unchanged, since a library may still be made there. An existing file
// of another name is refused.
INSTANTIATE_TEST_SUITE_P(Paths, ResolveDir,
                         ::testing::Values(ResolveCase{"Folder", "lib", "lib"},
                                           ResolveCase{"NothingYet", "new/library", "new/library"},
                                           ResolveCase{"SnapshotFile", "lib/catalog.snap", "lib"},
                                           ResolveCase{"LogFile", "lib/catalog.log", "lib"},
                                           ResolveCase{"LockFile", "lib/catalog.lock", "lib"},
                                           ResolveCase{"FolderNamedLikeTheSnapshot", "folder/catalog.snap",
                                                       "folder/catalog.snap"},
                                           ResolveCase{"OtherFile", "lib/photo.jpg", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// The bare name "catalog.snap" has an empty parent path, and the answer must be "." and not an
// empty path.
TEST(ResolveDir, CatalogFileWithoutParentIsTheCurrentFolder) {
    zorva_test::TempDir tmp;
    touch(tmp / "catalog.snap");
    const auto here = fs::current_path();
    fs::current_path(tmp.path());
    const auto got = library::resolve_dir("catalog.snap");
    // Put back before the assertions, because a failing ASSERT leaves the test at once and the
    // process would stay in a folder that is about to be removed.
    fs::current_path(here);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, fs::path("."));
}

// Either the snapshot or the log is enough, but it has to be a file: c holds a folder of that
// name. A lock alone, as in d, does not make a library.
TEST(IsLibrary, SnapshotOrLogAsFiles) {
    zorva_test::TempDir tmp;
    fs::create_directories(tmp / "a");
    fs::create_directories(tmp / "b");
    fs::create_directories(tmp / "c/catalog.snap");
    fs::create_directories(tmp / "d");
    touch(tmp / "a/catalog.snap");
    touch(tmp / "b/catalog.log");
    touch(tmp / "d/catalog.lock");
    EXPECT_TRUE(library::is_library(tmp / "a"));
    EXPECT_TRUE(library::is_library(tmp / "b"));
    EXPECT_FALSE(library::is_library(tmp / "c"));
    EXPECT_FALSE(library::is_library(tmp / "d"));
    EXPECT_FALSE(library::is_library(tmp / "missing"));
}

TEST(SameDir, ThroughALinkAndForAbsentFolders) {
    zorva_test::TempDir tmp;
    fs::create_directories(tmp / "real/lib");
    // With link pointing to real, link/lib and real/lib are one folder under two spellings.
    fs::create_directory_symlink(tmp / "real", tmp / "link");
    EXPECT_TRUE(library::same_dir(tmp / "real/lib", tmp / "link/lib"));
    EXPECT_TRUE(library::same_dir(tmp / "real/lib", tmp / "real/../real/lib"));
    EXPECT_FALSE(library::same_dir(tmp / "real/lib", tmp / "real"));
    // Folders not made yet compare by their components.
    EXPECT_TRUE(library::same_dir(tmp / "absent/lib", tmp / "absent/lib"));
    // Following the link would lead to the same place, but for a folder that does not exist the
    // spelling decides, and here the components differ.
    EXPECT_FALSE(library::same_dir(tmp / "absent/lib", tmp / "link/../absent/lib"));
    EXPECT_FALSE(library::same_dir(tmp / "absent/lib", tmp / "real/lib"));
}

TEST(DefaultDir, VariableThenPictures) {
    zorva_test::TempDir tmp;
    EnvVar home("HOME", tmp.path().string());
    {
        EnvVar lib("ZORVA_LIBRARY", "/somewhere/My Library");
        EXPECT_EQ(library::default_dir(), fs::path("/somewhere/My Library"));
    }
    // An empty variable counts as not set, so the choice falls to the folder under HOME.
    EnvVar empty("ZORVA_LIBRARY", "");
    EXPECT_EQ(library::default_dir(), tmp / "Pictures/Kelvara Zorva Library");
    // Computing the default makes nothing.
    EXPECT_FALSE(fs::exists(tmp / "Pictures"));
    {
        // Without a usable HOME there is no default at all, whether the variable is empty, as
        // here, or absent, as below.
        EnvVar no_home("HOME", "");
        EXPECT_EQ(library::default_dir(), std::nullopt);
    }
    EnvVar no_home("HOME", std::nullopt);
    EXPECT_EQ(library::default_dir(), std::nullopt);
}

TEST(DefaultDir, AdoptsTheLegacyFolderOnce) {
    zorva_test::TempDir tmp;
    EnvVar home("HOME", tmp.path().string());
    EnvVar lib("ZORVA_LIBRARY", std::nullopt);
    const auto legacy = tmp / "Pictures/Varnok Photo Editor Library";
    const auto current = tmp / "Pictures/Kelvara Zorva Library";
    fs::create_directories(legacy);
    touch(legacy / "catalog.snap");

    // Has to be in place before default_dir() is called, or the line about the move would not be
    // captured.
    zorva::base::log::Capture log;
    // Asking for the default is what moves the old folder: the answer is the new path, and the
    // checks below find the catalog there and the old folder gone.
    EXPECT_EQ(library::default_dir(), current);
    EXPECT_TRUE(fs::exists(current / "catalog.snap"));
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_THAT(log.lines(), Contains(HasSubstr("moved " + legacy.string() + " to " + current.string())));

    // Both present: nothing moves, the new one is used.
    fs::create_directories(legacy);
    touch(legacy / "catalog.log");
    // The two folders are not merged. The log put in the old one stays there and does not appear
    // in the new one.
    EXPECT_EQ(library::default_dir(), current);
    EXPECT_TRUE(fs::exists(legacy / "catalog.log"));
    EXPECT_FALSE(fs::exists(current / "catalog.log"));
}

TEST(DefaultDir, LegacyFolderKeptWhenItCannotMove) {
    zorva_test::TempDir tmp;
    const auto legacy = tmp / "legacy";
    fs::create_directories(legacy);
    // The target's parent does not exist, which makes the move fail.
    const auto target = tmp / "no/such/parent/new";
    zorva::base::log::Capture log;
    // The old folder is returned when it cannot be moved, so the existing library stays in use and
    // no empty one is begun at the target.
    EXPECT_EQ(library::adopt_legacy_dir(target, legacy), legacy);
    EXPECT_TRUE(fs::exists(legacy));
    EXPECT_THAT(log.lines(),
                Contains(HasSubstr("can't move " + legacy.string() + " to " + target.string())));
    EXPECT_THAT(log.lines(), Contains(HasSubstr("); still using the old location")));
    // Neither present: the new one.
    EXPECT_EQ(library::adopt_legacy_dir(tmp / "x", tmp / "y"), tmp / "x");
}

// The plain stem is used, except that "zorva" gives the display name, as do an absent path and
// "/", which has no file name.
TEST(ProgramName, StemOfTheExecutable) {
    EXPECT_EQ(library::program_name_of(fs::path("/opt/bin/photos")), "photos");
    EXPECT_EQ(library::program_name_of(fs::path("/opt/bin/zorva")), "Kelvara Zorva");
    EXPECT_EQ(library::program_name_of(fs::path("/Applications/Kelvara Zorva")), "Kelvara Zorva");
    EXPECT_EQ(library::program_name_of(std::nullopt), "Kelvara Zorva");
    EXPECT_EQ(library::program_name_of(fs::path("/")), "Kelvara Zorva");
    // The byte 0xFF is not valid UTF-8 and comes out as U+FFFD, the bytes EF BF BD. The literals
    // are split before "c" because it would otherwise be read as another hex digit.
    EXPECT_EQ(library::program_name_of(fs::path("/bin/ab\xff" "c")), "ab\xEF\xBF\xBD" "c");
    // The test program itself.
    EXPECT_EQ(library::program_name(), "zorva_engine_tests");
}

}  // namespace
