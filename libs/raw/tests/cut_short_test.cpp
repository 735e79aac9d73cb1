// Raw files cut short inside their image data (a copy that stopped, a card pulled out): the
// decode fails and says so, it never hands back a picture with the missing part black.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "dng_fixture.h"
#include "zorva/ljpeg/ljpeg.h"
#include "zorva/raw/dng.h"
#include "zorva/raw/vendor.h"

using namespace zorva::raw;
using namespace zorva_raw_test;

namespace {

constexpr std::uint32_t CUT_W = 16, CUT_H = 12;

// The file with its IFD first and the chunks after it, in order, as cameras write them, so
// that cutting into the image data leaves the IFD whole. `tiles` gives the tile side.
std::vector<std::uint8_t> data_last(IfdBuilder b, const std::vector<std::vector<std::uint8_t>>& chunks,
                                    std::optional<std::uint32_t> tiles) {
    const std::uint16_t offsets_tag = tiles ? 324 : 273, counts_tag = tiles ? 325 : 279;
    if (tiles)
        b.set(322, longs({*tiles})).set(323, longs({*tiles}));
    else
        b.set(278, longs({CUT_H / static_cast<std::uint32_t>(chunks.size())}));
    std::vector<std::uint32_t> counts, offsets(chunks.size(), 0);
    for (const auto& c : chunks) counts.push_back(static_cast<std::uint32_t>(c.size()));
    b.set(counts_tag, longs(counts)).set(offsets_tag, longs(offsets));
    // The IFD's size does not depend on the offsets' values: write it once to learn where the
    // data starts, then again with the real offsets.
    std::uint32_t at = static_cast<std::uint32_t>(write_tiff({b}).size());
    for (std::size_t i = 0; i < chunks.size(); ++i) offsets[i] = at, at += counts[i];
    b.set(offsets_tag, longs(offsets));
    auto file = write_tiff({b});
    for (const auto& c : chunks) file.insert(file.end(), c.begin(), c.end());
    return file;
}

// The samples of the tile at (x, y) of the image, `side` square, zeros past the edges.
std::vector<std::uint16_t> tile_of(const std::vector<std::uint16_t>& s, std::uint32_t x, std::uint32_t y,
                                   std::uint32_t side) {
    std::vector<std::uint16_t> t(std::size_t{side} * side, 0);
    for (std::uint32_t r = 0; r < side && y + r < CUT_H; ++r)
        for (std::uint32_t c = 0; c < side && x + c < CUT_W; ++c) t[r * side + c] = s[(y + r) * CUT_W + x + c];
    return t;
}

struct Layout {
    const char* name;
    bool lossless_jpeg;
    std::optional<std::uint32_t> tile;  // strips when absent
};

// A 12-bit CFA DNG of the layout; its samples.
std::vector<std::uint8_t> dng_of(const Layout& l, const std::vector<std::uint16_t>& s) {
    IfdBuilder b = cfa_dng(CUT_W, CUT_H, 12, s);
    b.image.reset();
    b.set(259, shorts({static_cast<std::uint16_t>(l.lossless_jpeg ? 7 : 1)}));
    std::vector<std::vector<std::uint8_t>> chunks;
    if (l.tile) {
        for (std::uint32_t y = 0; y < CUT_H; y += *l.tile)
            for (std::uint32_t x = 0; x < CUT_W; x += *l.tile) {
                const auto t = tile_of(s, x, y, *l.tile);
                chunks.push_back(l.lossless_jpeg ? zorva::ljpeg::encode(t, *l.tile, *l.tile, 1, 12, 1, 0)
                                                 : pack_msb(t, 12, *l.tile));
            }
    } else {
        for (std::uint32_t y = 0; y < CUT_H; y += CUT_H / 2) {
            const std::vector<std::uint16_t> rows(s.begin() + y * CUT_W, s.begin() + (y + CUT_H / 2) * CUT_W);
            chunks.push_back(l.lossless_jpeg ? zorva::ljpeg::encode(rows, CUT_W, CUT_H / 2, 1, 12, 1, 0)
                                             : pack_msb(rows, 12, CUT_W));
        }
    }
    return data_last(std::move(b), chunks, l.tile);
}

}  // namespace

TEST(CutShortRaw, DngEndingInsideItsImageDataFailsToDecode) {
    const Layout layouts[] = {
        {"uncompressed strips", false, std::nullopt},
        {"uncompressed tiles", false, 8},
        {"lossless JPEG strips", true, std::nullopt},
        {"lossless JPEG tiles", true, 8},
    };
    const auto samples = ramp(std::size_t{CUT_W} * CUT_H, 12, 5);
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        const auto file = dng_of(l, samples);
        const auto whole = dng::decode_as(file, false, RawFormat::Dng);
        ASSERT_TRUE(whole) << whole.error().message();
        ASSERT_EQ(std::get<std::vector<std::uint16_t>>(whole->data), samples);

        const auto parsed = zorva::tiff::Tiff::parse(file);
        ASSERT_TRUE(parsed);
        const auto chunks = parsed->ifds.front().image()->chunks(file.size());
        const auto& last = chunks.back();
        // Cut in the middle of the last chunk, and a few bytes short of the end.
        for (const std::uint64_t keep : {last.offset + last.length / 2, last.offset + last.length - 3}) {
            SCOPED_TRACE(keep);
            const std::span<const std::uint8_t> cut(file.data(), keep);
            const auto r = dng::decode_as(cut, false, RawFormat::Dng);
            ASSERT_FALSE(r) << "a picture came back from a file cut at byte " << keep;
            EXPECT_EQ(r.error(),
                      RawError::corrupt(fmt::format("the file ends inside its image data: chunk {} runs to byte {} of "
                                                    "a {}-byte file",
                                                    last.index, last.offset + last.length, keep)));
            // What the file says of itself is still read, so the photo is known and shown as
            // one that cannot be decoded.
            EXPECT_TRUE(dng::decode_as(cut, true, RawFormat::Dng));
        }
    }
}

TEST(CutShortRaw, KodakEndingInsideItsImageDataFailsToDecode) {
    // One 12-bit two-component lossless JPEG of half the width, an identity response curve.
    const auto samples = ramp(std::size_t{CUT_W} * CUT_H, 12, 9);
    IfdBuilder b;
    b.set(271, text("KODAK")).set(272, text("DCS Pro 14N"));
    b.set(256, longs({CUT_W})).set(257, longs({CUT_H})).set(258, shorts({12}));
    b.set(259, shorts({7})).set(262, shorts({32803})).set(277, shorts({1}));
    b.set(33421, shorts({2, 2})).set(33422, bytes_value({0, 1, 1, 2}));
    std::vector<std::uint16_t> curve(4096);
    for (std::size_t i = 0; i < curve.size(); ++i) curve[i] = static_cast<std::uint16_t>(i);
    b.set(291, shorts(curve));
    const auto file = data_last(b, {zorva::ljpeg::encode(samples, CUT_W / 2, CUT_H, 2, 12, 1, 0)}, std::nullopt);
    const auto whole = vendor::kodak::decode(file, false, std::uint64_t{1} << 30);
    ASSERT_TRUE(whole) << whole.error().message();
    ASSERT_EQ(std::get<std::vector<std::uint16_t>>(whole->data), samples);

    const auto chunk = zorva::tiff::Tiff::parse(file)->ifds.front().image()->chunks(file.size()).front();
    const std::uint64_t keep = chunk.offset + chunk.length / 2;
    const auto r = vendor::kodak::decode(std::span(file.data(), keep), false, std::uint64_t{1} << 30);
    ASSERT_FALSE(r) << "a picture came back from a file cut at byte " << keep;
    EXPECT_EQ(r.error(), RawError::corrupt(fmt::format("the file ends inside its image data: chunk 0 runs to byte {} "
                                                       "of a {}-byte file",
                                                       chunk.offset + chunk.length, keep)));
}
