/*
 * Checks how an IFD's tags become an image description, and how that is split into strips or tiles
 * with positions, sizes and byte ranges. The tests build IFDs in memory from tag and value pairs,
 * so no file is parsed. The number given to the chunk calls stands for the file length and decides
 * the sizes that have to be inferred.
 */
#include <gtest/gtest.h>

#include <vector>

#include "zorva/tiff/image.h"

using namespace zorva::tiff;

namespace {

Ifd ifd_of(std::vector<Entry> entries) {
    // Sorting lets the cases list their tags in any order while the IFD holds them in ascending
    // order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    Ifd ifd;
    ifd.entries = std::move(entries);
    return ifd;
}

Entry longs(std::uint16_t tag, std::vector<std::uint32_t> v) { return {tag, Value::Long{std::move(v)}, 0}; }

// The geometry of a chunk without its byte range, so that layouts can be compared on their own.
struct Cell { std::uint32_t x, y, w, h; std::uint16_t plane; };

std::vector<Cell> cells(const std::vector<Chunk>& chunks) {
    std::vector<Cell> out;
    for (const Chunk& c : chunks) out.push_back({c.x, c.y, c.width, c.height, c.plane});
    return out;
}

bool operator==(const Cell& a, const Cell& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.plane == b.plane;
}

}  // namespace

// A width stored as -1 is reported as missing, while a stored 0 is an invalid dimension. Tile
// width alone is enough to select tiles, so the next tag missed is the tile length and not the
// strip offsets.
TEST(ImageInfo, MissingAndZeroTags) {
    struct Case { std::vector<Entry> entries; TiffError error; };
    const std::vector<Case> cases = {
        {{longs(257, {10}), longs(273, {8})}, TiffError::missing_tag(256)},
        {{longs(256, {10}), longs(273, {8})}, TiffError::missing_tag(257)},
        {{longs(256, {10}), longs(257, {10})}, TiffError::missing_tag(273)},
        {{longs(256, {10}), longs(257, {10}), longs(322, {16})}, TiffError::missing_tag(323)},
        {{longs(256, {10}), longs(257, {10}), longs(322, {16}), longs(323, {16})}, TiffError::missing_tag(324)},
        {{longs(256, {10}), longs(257, {10}), longs(322, {16}), longs(323, {16}), longs(324, {8})},
         TiffError::missing_tag(325)},
        {{longs(256, {0}), longs(257, {10}), longs(273, {8})}, TiffError::invalid("zero image dimension")},
        {{longs(256, {10}), longs(257, {10}), longs(322, {0}), longs(323, {16})}, TiffError::invalid("zero tile size")},
        {{{256, Value::SLong{{-1}}, 0}, longs(257, {10}), longs(273, {8})}, TiffError::missing_tag(256)},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Only the first problem is reported, so each case supplies the tags that are tested
        // before the one it expects to fail.
        const auto r = ifd_of(cases[i].entries).image();
        ASSERT_FALSE(r.has_value()) << i;
        EXPECT_EQ(r.error(), cases[i].error) << i;
    }
}

// Zero samples per pixel count as 1, and 70000 bits saturate to 65535 where a plain cast would
// give 4464. Without a rows-per-strip tag a single strip covers all 50 rows.
TEST(ImageInfo, DefaultsAndSaturation) {
    const auto info = ifd_of({longs(256, {100}), longs(257, {50}), longs(273, {8}), longs(277, {0}),
                              longs(258, {70000, 16})})
                          .image();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->samples, 1);
    EXPECT_EQ(info->bits, (std::vector<std::uint16_t>{65535, 16}));
    EXPECT_EQ(info->compression, 1);
    EXPECT_EQ(info->photometric, 1);
    EXPECT_EQ(info->predictor, 1);
    EXPECT_EQ(info->sample_format, 1);
    EXPECT_EQ(info->subfile, 0u);
    EXPECT_EQ(info->layout, Layout(Strips{50}));
    EXPECT_TRUE(info->byte_counts.empty());
    const auto defaults = ifd_of({longs(256, {1}), longs(257, {1}), longs(273, {8})}).image();
    EXPECT_EQ(defaults->bits, std::vector<std::uint16_t>{1});
}

// Tile sizes may come with offsets and counts under the strip tags 273 and 279. A width of 100
// needs two tiles of 64, and the second keeps its full width although only 36 columns are left.
TEST(ImageInfo, TilesUnderStripTags) {
    const auto info = ifd_of({longs(256, {100}), longs(257, {50}), longs(322, {64}), longs(323, {64}),
                              longs(273, {1000, 2000}), longs(279, {10, 20})})
                          .image();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->layout, Layout(Tiles{64, 64}));
    EXPECT_EQ(info->offsets, (std::vector<std::uint64_t>{1000, 2000}));
    const auto chunks = info->chunks(5000);
    EXPECT_EQ(cells(chunks), (std::vector<Cell>{{0, 0, 64, 64, 0}, {64, 0, 64, 64, 0}}));
    EXPECT_EQ(chunks[1].length, 20u);
}

// With 100 rows, strips of 30 leave a last one of 10. A stored 0 acts as 1 row per strip, while a
// missing tag or a value above the height gives one strip of 100.
TEST(ImageInfo, StripHeights) {
    struct Case { std::vector<Entry> rows; std::vector<std::uint32_t> heights; };
    const std::vector<std::uint32_t> four = {30, 30, 30, 10};
    const std::vector<Case> cases = {
        {{longs(278, {30})}, four},
        {{longs(278, {0})}, std::vector<std::uint32_t>(100, 1)},
        {{}, {100}},
        {{longs(278, {500})}, {100}},
    };
    for (const Case& c : cases) {
        // The 200 offsets exceed what any case needs, so the number of chunks must follow from the
        // geometry.
        std::vector<Entry> e = {longs(256, {10}), longs(257, {100}), longs(273, std::vector<std::uint32_t>(200, 8))};
        e.insert(e.end(), c.rows.begin(), c.rows.end());
        const auto chunks = ifd_of(e).image()->chunks(10000);
        std::vector<std::uint32_t> heights;
        for (const Chunk& ch : chunks) heights.push_back(ch.height);
        EXPECT_EQ(heights, c.heights);
    }
}

// Ten rows in strips of 5 give two strips per plane, so three planes use six offsets and the
// seventh is ignored. Chunk 3 is the second strip of plane 1 and starts again at row 5.
TEST(ImageInfo, PlanarChunks) {
    const auto info = ifd_of({longs(256, {10}), longs(257, {10}), longs(277, {3}), longs(284, {2}), longs(278, {5}),
                              longs(273, {10, 20, 30, 40, 50, 60, 70}), longs(279, {1, 1, 1, 1, 1, 1, 1})})
                          .image();
    const auto chunks = info->chunks(100);
    ASSERT_EQ(chunks.size(), 6u);
    std::vector<std::uint16_t> planes;
    for (const Chunk& c : chunks) planes.push_back(c.plane);
    EXPECT_EQ(planes, (std::vector<std::uint16_t>{0, 0, 1, 1, 2, 2}));
    EXPECT_EQ(chunks[3].y, 5u);
}

// A zero count is replaced by the distance to the next higher offset, not the next in the list.
// Offset 100 runs to 200 and offset 200 runs to 300, so both get 100, while the stored 50 is kept.
TEST(ImageInfo, InferredByteCounts) {
    auto info = *ifd_of({longs(256, {10}), longs(257, {30}), longs(278, {10}), longs(273, {100, 300, 200}),
                         longs(279, {0, 50, 0})})
                     .image();
    std::vector<std::uint64_t> lengths;
    for (const Chunk& c : info.chunks(1000)) lengths.push_back(c.length);
    EXPECT_EQ(lengths, (std::vector<std::uint64_t>{100, 50, 100}));

    const auto one = *ifd_of({longs(256, {10}), longs(257, {10}), longs(273, {500})}).image();
    // With no higher offset the chunk runs to the end of the file: 800 - 500 = 300.
    EXPECT_EQ(one.chunks(800)[0].length, 300u);
    EXPECT_EQ(one.chunks(400)[0].length, 0u);  // the end lies before the offset

    ImageInfo none = one;
    none.offsets.clear();
    EXPECT_TRUE(none.chunks(800).empty());
}

// A range is cut at the end of the buffer, so 200 bytes from 900 leave 100. The largest length
// guards against offset + length wrapping round to 899. An offset equal to the buffer size gives
// nothing rather than an empty span.
TEST(ImageInfo, ChunkBytes) {
    const std::vector<std::uint8_t> buf(1000, 7);
    Chunk c;
    c.offset = 900;
    c.length = 200;
    EXPECT_EQ(chunk_bytes(buf, c)->size(), 100u);
    c.length = ~0ull;
    EXPECT_EQ(chunk_bytes(buf, c)->size(), 100u);
    c.offset = 1000;
    EXPECT_FALSE(chunk_bytes(buf, c).has_value());
}
