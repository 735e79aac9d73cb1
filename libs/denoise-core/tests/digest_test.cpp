// Model files' digests beside sha256sum, around the 1 MiB read size, and the error of a file
// that isn't there.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "shared_tools.h"
#include "zorva/denoise_core/archive/hash.h"

namespace {

namespace hash = zorva::denoise_core::hash;

TEST(Sha256File, MatchesSha256sumAroundTheReadSize) {
    zorva_test::require_tool("sha256sum");
    const zorva_test::TempDir dir;
    constexpr std::size_t MIB = 1 << 20;
    // Nothing to read, one byte either side of a full read, exactly one read, and several full
    // reads in a row.
    const std::vector<std::size_t> sizes{0, MIB - 1, MIB, MIB + 1, 5 * MIB};
    std::string names;
    std::uint32_t state = 12345;
    for (const std::size_t size : sizes) {
        std::vector<std::uint8_t> bytes(size);
        // The state runs on from file to file, so contents differ between files but not between
        // runs. The top byte is taken because the low bits of such a generator repeat after a
        // short period.
        for (auto& b : bytes) b = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
        const auto path = dir / ("f" + std::to_string(size));
        zorva_test::write_file(path, bytes);
        names += " " + zorva_test::shell_quote(path);
    }
    const auto theirs = zorva_test::run("sha256sum" + names, zorva_test::Stderr::dropped);
    ASSERT_EQ(theirs.status, 0) << theirs.output;
    // One digest and name per line, in the order the names were passed, so the loop can walk sizes
    // again. Splitting at whitespace relies on a temporary path without any.
    std::istringstream lines(theirs.output);
    for (const std::size_t size : sizes) {
        std::string digest, name;
        lines >> digest >> name;
        const auto ours = hash::sha256_file(dir / ("f" + std::to_string(size)));
        ASSERT_TRUE(ours) << size << ": " << ours.error().message();
        EXPECT_EQ(*ours, digest) << size << " bytes";
    }
}

TEST(Sha256File, MissingFileIsTheOpenError) {
    const zorva_test::TempDir dir;
    const auto r = hash::sha256_file(dir / "absent.onnx");
    ASSERT_FALSE(r);
    // The system's error number has to survive beside the portable kind.
    EXPECT_EQ(r.error().code().value(), ENOENT);
    EXPECT_EQ(r.error().kind(), zorva::base::ErrorKind::NotFound);
    EXPECT_EQ(r.error().message(), "No such file or directory");
}

}  // namespace
