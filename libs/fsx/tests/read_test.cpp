#include "zorva/fsx/read.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using zorva::fsx::IoKind;
using zorva::fsx::read_regular;

namespace read_regular_test {

TEST(ReadRegular, SizesAroundTheCap) {
    const fs::path file = fs::temp_directory_path() / ("zorva-fsx-read-" + std::to_string(::getpid()));
    struct Case {
        std::size_t size, cap;
        bool read;
    };
    const Case cases[] = {{0, 0, true}, {5, 5, true}, {5, 4, false}, {70000, 70000, true}, {70001, 70000, false},
                          {3, 70000, true}};
    for (const auto& c : cases) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(c.size, 'x');
        const auto got = read_regular(file, c.cap);
        ASSERT_EQ(got.has_value(), c.read) << c.size << " bytes under cap " << c.cap;
        if (got) {
            EXPECT_EQ(got->size(), c.size);
        } else {
            EXPECT_EQ(got.error().reason(), IoKind::InvalidInput);
            EXPECT_NE(got.error().message().find("this file may hold"), std::string::npos) << got.error().message();
        }
    }
    fs::remove(file);
}

// The same reading into bytes, large files (read into a buffer of large pages) among them.
TEST(ReadRegular, BytesOfSmallAndLargeFiles) {
    const fs::path file = fs::temp_directory_path() / ("zorva-fsx-bytes-" + std::to_string(::getpid()));
    for (const std::size_t size : {std::size_t{0}, std::size_t{70000}, std::size_t{5} << 20}) {
        std::string text(size, 'x');
        for (std::size_t i = 0; i < size; i += 4093) text[i] = static_cast<char>('a' + i % 26);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        for (const std::uint64_t cap : {std::uint64_t{size}, std::uint64_t{size} + 1, std::uint64_t{1} << 32}) {
            const auto got = zorva::fsx::read_regular_bytes(file, cap);
            ASSERT_TRUE(got) << size << " bytes under cap " << cap;
            EXPECT_TRUE(std::equal(got->begin(), got->end(), text.begin(), text.end())) << size;
        }
    }
    fs::remove(file);
}

// A file whose bytes outgrow the size it had when it was opened: /proc files are regular files
// that report no size and still hold text, so reading one is a file growing during the read.
TEST(ReadRegular, FileGrownPastTheCapFailsInsteadOfComingBackCut) {
    const auto whole = read_regular("/proc/self/status", 1 << 20);
    ASSERT_TRUE(whole) << whole.error().message();
    ASSERT_GT(whole->size(), 20u);

    const auto capped = read_regular("/proc/self/status", 16);
    ASSERT_FALSE(capped) << "came back cut to " << capped->size() << " bytes";
    EXPECT_EQ(capped.error().reason(), IoKind::InvalidInput);
    EXPECT_NE(capped.error().message().find("more than the 16 this file may hold"), std::string::npos)
        << capped.error().message();

    const auto roomy = read_regular("/proc/self/cmdline", 1 << 20);
    ASSERT_TRUE(roomy);
    EXPECT_TRUE(read_regular("/proc/self/cmdline", roomy->size())) << "exactly the cap is allowed";
}

TEST(ReadRegular, RefusesWhatIsNoRegularFile) {
    const auto dir = read_regular(fs::temp_directory_path(), 100);
    ASSERT_FALSE(dir);
    EXPECT_EQ(dir.error().message(), "not a regular file");
    const auto missing = read_regular("/nonexistent-zorva-file", 100);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().reason(), IoKind::NotFound);
}

// A link is followed by default and refused on request, as is a FIFO with no writer, which
// must not block the reader; the real file reads either way.
TEST(ReadRegular, LinksFollowedOrRefused) {
    const fs::path dir = fs::temp_directory_path() / ("zorva-fsx-links-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "file") << "bytes";
    fs::create_symlink(dir / "file", dir / "link");
    fs::create_symlink(dir / "missing", dir / "dangling");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    using zorva::fsx::Links;
    struct Case {
        const char* name;
        Links links;
        bool read;
    };
    const Case cases[] = {{"file", Links::Follow, true},  {"file", Links::Refuse, true},
                          {"link", Links::Follow, true},  {"link", Links::Refuse, false},
                          {"dangling", Links::Refuse, false}, {"fifo", Links::Follow, false},
                          {"fifo", Links::Refuse, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.links == Links::Refuse ? " refusing links" : " following links"));
        const auto got = read_regular(dir / c.name, 100, c.links);
        ASSERT_EQ(got.has_value(), c.read);
        if (got) EXPECT_EQ(*got, "bytes");
        else if (std::string_view(c.name) != "dangling") EXPECT_EQ(got.error().message(), zorva::fsx::NOT_REGULAR);
    }
    // A dangling link followed is a missing file; refused, it is no regular file either.
    EXPECT_EQ(read_regular(dir / "dangling", 100).error().reason(), IoKind::NotFound);
    EXPECT_EQ(read_regular(dir / "dangling", 100, Links::Refuse).error().message(), zorva::fsx::NOT_REGULAR);
    fs::remove_all(dir);
}

}  // namespace read_regular_test
