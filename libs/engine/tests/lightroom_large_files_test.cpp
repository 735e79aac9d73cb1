// The other program's catalog and its log of 3 GiB, read in a child process under an
// address-space cap: the read must cost the pages of the tables it reads, not the files' size.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "lightroom_catalog_samples.h"
#include "limited_child.h"
#include "sanitizer_bounds.h"
#include "zorva/sqlitefile/wal.h"

// A named namespace: the sources of the test program are compiled in batches, and what this
// file brings into scope must not reach the next file's.
namespace catalog_large_file_tests {

namespace sq = zorva::sqlitefile;
using namespace zorva_test;

// Catalogs and logs of 3 GiB (holes past a small catalog) cost the pages of the tables read:
// the files are read page by page, and a log is refused on its header before any frame is
// read. Before, both files were read whole.
TEST(SqliteHostile, GigabyteFilesCostOnlyThePagesRead) {
    namespace cs = zorva_test::catalog_samples;
    constexpr std::uint64_t GIB3 = std::uint64_t{3} << 30;
    TempDir dir;
    const auto catalog = cs::make_catalog(dir / "c.lrcat", cs::photos_sql("/photos", {"a.jpg", "b.jpg"}));
    const auto image = read_file(catalog);
    ASSERT_GE(image.size(), 18u);
    // A log header that holds (the catalog's page size, its checksum), then nothing.
    std::vector<std::uint8_t> header(32);
    const auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put(0, 0x377F0683);
    put(4, 3007000);
    put(8, image[16] << 8 | image[17]);
    put(16, 1);
    put(20, 2);
    const auto [s0, s1] = sq::wal_checksum(std::span(header).first(24), true, 0, 0);
    put(24, s0);
    put(28, s1);

    const auto sparse = [](const std::filesystem::path& path, const std::vector<std::uint8_t>& head) {
        write_file(path, head);
        std::filesystem::resize_file(path, GIB3);
    };
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path& at)> make;
        std::string answer;
    };
    const Case cases[] = {
        {"a catalog of 3 GiB", [&](const auto& at) { sparse(at, image); }, "2 photos"},
        {"a log of 3 GiB whose header fails",
         [&](const auto& at) {
             write_file(at, image);
             sparse(at.string() + "-wal", {});
         },
         "invalid WAL header"},
        {"a log of 3 GiB past its header",
         [&](const auto& at) {
             write_file(at, image);
             sparse(at.string() + "-wal", header);
         },
         "2 photos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir here;
        const auto at = here / "big.lrcat";
        c.make(at);
        const LimitedRun o = in_limited_child(std::uint64_t{512} << 20, [&] {
            const auto read = cs::read_catalog(at);
            return read.result ? std::to_string(read.result->photos.size()) + " photos" : read.result.error().message;
        });
        ASSERT_TRUE(o.ok) << o.answer;
        EXPECT_EQ(o.answer, c.answer);
        EXPECT_LT(o.peak_growth, zorva_test::memory_bound(std::uint64_t{64} << 20));
    }
}

}  // namespace catalog_large_file_tests
