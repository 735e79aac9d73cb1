// The gain-map JPEG made in one call from the base's bytes and the HDR rendition: the same file
// as compute, on the bytes' linear values, then encode_jpeg.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "encode_fixtures.h"
#include "zorva/codecs/gainmap.h"

namespace zorva::codecs::gainmap {
namespace {

using encode::EncodeImage;
using encode::U16;
using encode::U8;
using test::Bytes;

constexpr std::array<float, 3> REC709 = {0.2126f, 0.7152f, 0.0722f};
using Table = std::array<float, 256>;

Table srgb_table() {
    Table t{};
    for (int v = 0; v < 256; ++v) {
        const float x = static_cast<float>(v) / 255.0f;
        t[v] = x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
    }
    return t;
}

// Values no transfer curve gives, which the map must take as the float path does: below zero
// and NaN count as black, and huge ones push ratios out of double's normal range.
Table wild_table() {
    Table t = srgb_table();
    t[0] = -0.5f;
    t[7] = std::numeric_limits<float>::quiet_NaN();
    t[255] = 3e38f;
    t[254] = std::numeric_limits<float>::infinity();
    return t;
}

struct Fixture {
    Bytes base;
    std::vector<float> sdr, hdr;  // sdr: the base through the table
};

// Random bytes (every value, the table's odd ones included), an HDR rendition that lifts or
// darkens each value by up to a few stops, and its second pixel far out of range.
Fixture make(std::size_t w, std::size_t h, std::size_t channels, const Table& table, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Fixture f;
    f.base.resize(w * h * channels);
    for (auto& b : f.base) b = static_cast<std::uint8_t>(rng());
    f.sdr.resize(w * h * 3);
    f.hdr.resize(w * h * 3);
    for (std::size_t i = 0; i < w * h; ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            const float s = table[f.base[i * channels + c]];
            f.sdr[3 * i + c] = s;
            const float lift = std::exp2(static_cast<float>(rng() % 1000) / 250.0f - 0.5f);
            f.hdr[3 * i + c] = s * lift;
        }
    }
    if (w * h > 1) {
        f.hdr[3] = 1e30f;
        f.hdr[4] = -2.0f;
    }
    return f;
}

TEST(GainMapFromBase, SameFileAsComputeThenEncode) {
    const Table srgb = srgb_table(), wild = wild_table();
    const Bytes xmp = test::creator_xmp(), exif = test::exif_block();
    const encode::EncodeMetadata tagged{.exif = exif, .xmp = xmp, .dpi = 240};
    struct Case {
        const char* name;
        std::size_t w, h, channels;
        const Table& table;
        GainMapOptions options;
        std::uint8_t chroma;
        encode::EncodeMetadata metadata;
    };
    const Case cases[] = {
        {"rgba_420_as_exported", 61, 37, 4, srgb, {}, 2, tagged},
        {"rgb_444", 61, 37, 3, srgb, {}, 0, {}},
        // Rows longer than the pieces the map reads at a time, an odd width at every scale.
        {"wide_scale_1", 523, 5, 3, srgb, {.scale = 1}, 0, {}},
        {"wide_scale_4", 523, 11, 4, srgb, {.scale = 4}, 2, {}},
        {"three_channels_with_gamma", 45, 30, 4, srgb, {.gamma = 0.5f, .multi_channel = true}, 0, tagged},
        {"wild_values_one_channel", 40, 9, 3, wild, {.scale = 1}, 0, {}},
        {"wild_values_three_channels", 40, 9, 4, wild, {.offset = 1e-30f, .multi_channel = true}, 2, {}},
        // Long enough for the base's bytes to be looked up 64 pixels at a time, with a tail.
        {"wild_values_wide_rgb", 300, 4, 3, wild, {}, 0, {}},
        {"wild_values_wide_rgba", 300, 3, 4, wild, {.scale = 1}, 2, {}},
        {"one_pixel", 1, 1, 3, srgb, {.scale = 4}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fixture f = make(c.w, c.h, c.channels, c.table, static_cast<std::uint32_t>(c.w * 7 + c.h));
        const EncodeImage base{U8(f.base), static_cast<std::uint32_t>(c.w), static_cast<std::uint32_t>(c.h),
                               static_cast<std::uint8_t>(c.channels)};
        const auto map = compute(f.sdr, f.hdr, c.w, c.h, REC709, c.options);
        ASSERT_TRUE(map) << map.error().message();
        const auto want = encode_jpeg(base, map->image, map->meta, 90, c.chroma, c.metadata);
        ASSERT_TRUE(want) << want.error().message();
        const auto got = encode_jpeg(base, c.table, f.hdr, REC709, c.options, 90, c.chroma, c.metadata);
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_TRUE(*got == *want) << got->size() << " bytes against " << want->size();
    }
}

TEST(GainMapFromBase, RefusalsInTheirOrder) {
    const Table srgb = srgb_table();
    const Bytes px(8 * 8 * 4, 100);
    const std::vector<std::uint16_t> deep(8 * 8 * 3);
    const Bytes wide(std::size_t{65536} * 3, 1);
    const std::vector<float> hdr(8 * 8 * 3, 0.5f), short_hdr(8 * 8 * 3 - 1, 0.5f), wide_hdr(std::size_t{65536} * 3, 0.5f);
    struct Case {
        const char* name;
        EncodeImage base;
        const std::vector<float>& hdr;
        GainMapOptions options;
        const char* message;
    };
    const Case cases[] = {
        // The base's checks come first, as encode_jpeg makes them; then compute's.
        {"sixteen_bits_and_short_hdr", {U16(deep), 8, 8, 3}, short_hdr, {}, "gain map JPEG needs an 8-bit base image"},
        {"grey_base", {U8(px), 8, 8, 1}, hdr, {}, "gain map JPEG needs an RGB base image"},
        {"short_base", {U8(px).first(191), 8, 8, 3}, hdr, {}, "gain map JPEG needs an RGB base image"},
        {"too_wide", {U8(wide), 65536, 1, 3}, wide_hdr, {}, "JPEG dimensions are limited to 65535"},
        {"short_hdr_and_bad_scale", {U8(px), 8, 8, 4}, short_hdr, {.scale = 3},
         "gain map: SDR and HDR renditions must match the image size"},
        {"scale_3", {U8(px), 8, 8, 4}, hdr, {.scale = 3}, "gain map: scale must be 1, 2 or 4, gamma and offset positive"},
        {"gamma_nan", {U8(px), 8, 8, 4}, hdr, {.gamma = std::nanf("")},
         "gain map: scale must be 1, 2 or 4, gamma and offset positive"},
        {"offset_zero", {U8(px), 8, 8, 3}, hdr, {.offset = 0}, "gain map: scale must be 1, 2 or 4, gamma and offset positive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = encode_jpeg(c.base, srgb, c.hdr, REC709, c.options, 90, 0, {});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), std::string("encode error: ") + c.message);
    }
    // Too large an XMP of the caller's, once merged, is the segment writer's error.
    const Bytes big = test::text_bytes("<rdf:RDF>" + std::string(65400, ' ') + "</rdf:RDF>");
    const auto r = encode_jpeg({U8(px), 8, 8, 4}, srgb, hdr, REC709, {}, 90, 0, {.xmp = big});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "encode error: XMP larger than one APP1 segment (extended XMP not supported)");
}

}  // namespace
}  // namespace zorva::codecs::gainmap
