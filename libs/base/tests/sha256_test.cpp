// The file digest against sha256sum around the 1 MiB read size, and its errors.

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <random>

#include "shared_tools.h"
#include "zorva/base/sha256.h"

namespace {

TEST(Sha256, FilesAroundTheReadSizeDigestAsSha256sumDoes) {
    zorva_test::require_tool("sha256sum");
    zorva_test::TempDir dir;
    // The fixed seed gives the same file contents on each run.
    std::mt19937 random(7);
    constexpr std::size_t MIB = 1 << 20;
    // An empty file, one byte short of a full read, exactly one, one byte over, and several full
    // reads.
    for (const std::size_t size : {std::size_t{0}, MIB - 1, MIB, MIB + 1, 5 * MIB}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        const auto path = dir / ("file-" + std::to_string(size));
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // file before sha256sum and sha256_file read them.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        const auto expected = zorva_test::run("sha256sum " + zorva_test::shell_quote(path), zorva_test::Stderr::dropped);
        ASSERT_EQ(expected.status, 0);
        const auto digest = zorva::base::sha256_file(path);
        ASSERT_TRUE(digest);
        // The tool prints 64 hex digits and then the file name, which is cut off here.
        EXPECT_EQ(*digest, expected.output.substr(0, 64));
    }
    EXPECT_EQ(zorva::base::sha256_file(dir / "file-0"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Sha256, AMissingFileOrAFolderIsTheSystemsError) {
    zorva_test::TempDir dir;
    const auto missing = zorva::base::sha256_file(dir / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().step, zorva::base::Sha256Failure::Step::Open);
    EXPECT_EQ(missing.error().err, ENOENT);
    // Linux lets a folder be opened for reading and fails only at read(), so the step differs from
    // that of a missing file.
    const auto folder = zorva::base::sha256_file(dir.path());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().step, zorva::base::Sha256Failure::Step::Read);
    EXPECT_EQ(folder.error().err, EISDIR);
}

TEST(Sha256, HexIsTwoLowerCaseDigitsPerByte) {
    const std::uint8_t bytes[] = {0x00, 0x09, 0xab, 0xf0};
    // 0x09 must give "09": dropping the leading zero would shorten the text.
    EXPECT_EQ(zorva::base::hex_lower(bytes), "0009abf0");
    EXPECT_EQ(zorva::base::hex_lower({}), "");
}

}  // namespace
