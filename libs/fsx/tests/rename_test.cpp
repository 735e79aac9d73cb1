/*
 * Moves small files with rename_no_replace and checks both names afterwards, since a refused move
 * must leave source and target as they were. Each fixture test works in its own folder under the
 * system's temporary one. A separate table test pins how errno values map to IoKind, which callers
 * use to tell a taken name from other failures.
 */
#include "zorva/fsx/rename.h"

#include <cerrno>
#include <fstream>
#include <utility>
#include <iterator>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using zorva::fsx::IoKind;
using zorva::fsx::rename_no_replace;

namespace {

class RenameNoReplace : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("zorva-fsx-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left a folder of this name, if its process id has come
        // round again.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    std::string get(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path dir;
};

TEST_F(RenameNoReplace, MovesOntoAFreeName) {
    put(dir / "a", "alpha");
    ASSERT_TRUE(rename_no_replace(dir / "a", dir / "b"));
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(get(dir / "b"), "alpha");
}

TEST_F(RenameNoReplace, AnExistingTargetIsLeftAloneAndReportedAsExisting) {
    put(dir / "a", "alpha");
    put(dir / "b", "beta");
    auto r = rename_no_replace(dir / "a", dir / "b");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().reason(), IoKind::AlreadyExists);
    EXPECT_EQ(get(dir / "a"), "alpha");
    EXPECT_EQ(get(dir / "b"), "beta");
}

TEST_F(RenameNoReplace, MissingSourceAndZeroBytesInPathsAreErrors) {
    auto missing = rename_no_replace(dir / "nothing", dir / "b");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().reason(), IoKind::NotFound);

    put(dir / "a", "alpha");
    // The length of 3 keeps the zero byte; without it the string would end at "b". A C call given
    // this path would also stop there and move the file to "b".
    const fs::path with_zero = dir / std::string("b\0c", 3);
    auto zero = rename_no_replace(dir / "a", with_zero);
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error().reason(), IoKind::InvalidInput);
    EXPECT_EQ(zero.error().message(), with_zero.native() + ": the path contains a NUL byte");
    EXPECT_EQ(get(dir / "a"), "alpha");
    auto zero_source = rename_no_replace(with_zero, dir / "c");
    ASSERT_FALSE(zero_source);
    EXPECT_EQ(zero_source.error().message(), with_zero.native() + ": the path contains a NUL byte");
}

// EIO stands for the codes without a kind of their own, which come out as Other. Both ways to a
// kind must agree.
TEST(IoErrorKinds, SystemErrorsByKind) {
    const std::pair<int, IoKind> cases[] = {{ENOENT, IoKind::NotFound},     {EEXIST, IoKind::AlreadyExists},
                                            {EXDEV, IoKind::CrossesDevices}, {EOPNOTSUPP, IoKind::Unsupported},
                                            {EINVAL, IoKind::InvalidInput},  {EIO, IoKind::Other}};
    for (const auto& [err, kind] : cases) {
        EXPECT_EQ(zorva::fsx::kind_of_errno(err), kind) << err;
        EXPECT_EQ(zorva::fsx::IoError::from_errno(err).reason(), kind) << err;
    }
}

}  // namespace
