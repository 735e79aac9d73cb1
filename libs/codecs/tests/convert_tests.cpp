/*
 * Feeds hand-built sample buffers to convert::finish and checks the image, flags and errors that
 * come back. The tests are independent of one another and mostly run a table of cases, with raw_u8
 * and raw_f32 building the input. A finish result is an expected-like value, so tests assert
 * success or failure first and then read the fields or the message. The later tests call the size
 * guards, device_samples and the CMYK formula directly, without going through finish.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tools.h"
#include "zorva/codecs/convert.h"
#include "zorva/raster/resample.h"

namespace zorva::codecs {
namespace {

using convert::Raw;
using convert::SampleLayout;
using convert::SourceInfo;

// The sample count is not checked against the size, so a test can build a buffer that is too short
// or too long. Fields not named here, such as premultiplied and bit_depth, keep their defaults,
// and tests that need them set them afterwards.
Raw raw_u8(std::size_t w, std::size_t h, SampleLayout layout, bool alpha, std::vector<std::uint8_t> s) {
    Raw r;
    r.buf = std::move(s);
    r.width = w;
    r.height = h;
    r.layout = layout;
    r.alpha = alpha;
    return r;
}

// Assigning a float vector to buf replaces the empty byte vector, and that alone makes the samples
// float. The size and layout fields are filled by raw_u8.
Raw raw_f32(std::size_t w, std::size_t h, SampleLayout layout, bool alpha, std::vector<float> s) {
    Raw r = raw_u8(w, h, layout, alpha, {});
    r.buf = std::move(s);
    return r;
}

// The buffer must hold at least width * height * channels samples, where alpha counts as one more
// channel. 2 x 2 RGB needs 12, 2 x 2 grey with alpha needs 8 (so 7 fails), and 1 x 2 CMYK with
// alpha needs 2 * 5 = 10. A zero side is refused even though the buffer has samples, and so is a
// size whose sample count does not fit in size_t.
TEST(Finish, Validation) {
    struct Case {
        const char* what;
        Raw raw;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"exactly enough RGB samples", raw_u8(2, 2, SampleLayout::Rgb, false, std::vector<std::uint8_t>(12)), true},
        {"one sample fewer", raw_u8(2, 2, SampleLayout::Rgb, false, std::vector<std::uint8_t>(11)), false},
        {"grey with alpha needs two per pixel", raw_u8(2, 2, SampleLayout::Grey, true, std::vector<std::uint8_t>(7)), false},
        {"CMYK with alpha needs five", raw_u8(1, 2, SampleLayout::Cmyk, true, std::vector<std::uint8_t>(10)), true},
        {"extra samples are ignored", raw_u8(1, 1, SampleLayout::Rgb, false, std::vector<std::uint8_t>(9)), true},
        {"0 x 5", raw_u8(0, 5, SampleLayout::Rgb, false, std::vector<std::uint8_t>(15)), false},
        {"overflowing size", raw_u8(std::numeric_limits<std::size_t>::max(), 3, SampleLayout::Rgb, false, {1, 2, 3}), false},
    };
    for (const auto& c : cases) {
        // The source size is given as 1 x 1 for all cases, so the verdict has to come from the
        // width and height inside the Raw.
        const auto d = convert::finish(Format::Png, c.raw, {}, 1, 1, DecodeOptions{});
        EXPECT_EQ(d.has_value(), c.ok) << c.what;
        // The refusals share one text, so a zero side or an overflowing size is also reported as a
        // short buffer.
        if (!d) {
            EXPECT_EQ(d.error().message(), "malformed Png data: sample buffer too short") << c.what;
        }
    }
}

// Alpha comes out as a separate float plane in the range 0 to 1. Integer samples are divided by
// their type's maximum, so 51 / 255 gives 0.2 and 65535 / 65535 gives 1. Float samples are
// clamped, and NaN becomes 0, which an ordinary clamp would not do because comparisons with NaN
// are false.
TEST(Finish, Alpha) {
    struct Case {
        const char* what;
        Raw raw;
        float alpha;
    };
    const std::vector<Case> cases = {
        {"8-bit grey+alpha", raw_u8(1, 1, SampleLayout::Grey, true, {200, 255}), 1.0f},
        {"8-bit half", raw_u8(1, 1, SampleLayout::Rgb, true, {0, 0, 0, 51}), 0.2f},
        {"float above 1", raw_f32(1, 1, SampleLayout::Grey, true, {0.5f, 1.5f}), 1.0f},
        {"float below 0", raw_f32(1, 1, SampleLayout::Grey, true, {0.5f, -0.25f}), 0.0f},
        {"float NaN", raw_f32(1, 1, SampleLayout::Grey, true, {0.5f, NAN}), 0.0f},
        {"16-bit", [] {
             // The two helpers cover bytes and floats, so the 16-bit buffer is put in by hand
             // inside a lambda that is called on the spot.
             Raw r = raw_u8(1, 1, SampleLayout::Grey, true, {});
             r.buf = std::vector<std::uint16_t>{0, 65535};
             return r;
         }(), 1.0f},
    };
    for (const auto& c : cases) {
        const auto d = convert::finish(Format::Png, c.raw, {}, 1, 1, DecodeOptions{});
        ASSERT_TRUE(d) << c.what;
        // The alpha plane is optional, so it is tested before pixels() is read through it.
        ASSERT_TRUE(d->alpha) << c.what;
        EXPECT_TRUE(d->has_alpha);
        EXPECT_FLOAT_EQ(d->alpha->pixels()[0], c.alpha) << c.what;
    }
    // With a layout that has no alpha the plane is absent, rather than present and filled with 1,
    // and has_alpha agrees with that.
    const auto none = convert::finish(Format::Png, raw_u8(1, 1, SampleLayout::Rgb, false, {1, 2, 3}), {}, 1, 1, {});
    EXPECT_FALSE(none->alpha);
    EXPECT_FALSE(none->has_alpha);
}

// Premultiplied colour is divided by alpha: 0.2 / 0.5 = 0.4. With alpha 0 there is nothing to
// divide by, so the colour stays as stored instead of becoming infinite or NaN.
TEST(Finish, Unpremultiply) {
    struct Case {
        const char* what;
        std::vector<float> samples;
        float expected_r;
    };
    const std::vector<Case> cases = {
        {"alpha 0 keeps its colour", {0.3f, 0.3f, 0.3f, 0.0f}, 0.3f},
        {"alpha 0.5 doubles", {0.2f, 0.2f, 0.2f, 0.5f}, 0.4f},
        {"alpha 1 unchanged", {0.2f, 0.2f, 0.2f, 1.0f}, 0.2f},
    };
    for (const auto& c : cases) {
        Raw r = raw_f32(1, 1, SampleLayout::Rgb, true, c.samples);
        r.premultiplied = true;
        const auto d = convert::finish(Format::Png, r, {}, 1, 1, {});
        ASSERT_TRUE(d);
        EXPECT_FLOAT_EQ(d->rgb.pixels()[0].r, c.expected_r) << c.what;
        // The same pixel without the flag must keep its stored colour, which shows that the
        // division depends on the flag and not on alpha being there. The Raw is passed as an
        // lvalue, so it can be used again here.
        r.premultiplied = false;
        EXPECT_FLOAT_EQ(convert::finish(Format::Png, r, {}, 1, 1, {})->rgb.pixels()[0].r, c.samples[0]) << c.what;
    }
}

// An orientation given by the decoder takes precedence, then the EXIF value, then Normal. Values
// outside 1 to 8, such as 9, and blocks that cannot be parsed fall back to Normal, and the decode
// still succeeds.
TEST(Finish, Orientation) {
    // Tag 274 is Orientation in TIFF and EXIF, stored here as a single SHORT.
    const auto exif = [](std::uint32_t o) { return test::tiff_stream(true, {{test::shorts(274, {o})}}); };
    struct Case {
        const char* what;
        // An empty optional means the decoder said nothing, which differs from O::Normal: Normal
        // is an answer and stops the EXIF value from being used.
        std::optional<base::Orientation> decoder;
        std::optional<test::Bytes> exif;
        unsigned expected;  // EXIF value
    };
    using O = base::Orientation;
    const std::vector<Case> cases = {
        {"decoder wins over EXIF", O::Rotate90, exif(3), 6},
        {"EXIF", std::nullopt, exif(3), 3},
        {"EXIF 9", std::nullopt, exif(9), 1},
        {"decoder's Normal is not replaced by the EXIF value", O::Normal, exif(3), 1},
        {"nothing", std::nullopt, std::nullopt, 1},
        {"damaged EXIF", std::nullopt, test::Bytes{'M', 'M', 0, 42, 0xFF}, 1},
    };
    for (const auto& c : cases) {
        SourceInfo info;
        info.orientation = c.decoder;
        info.exif = c.exif;
        const auto d = convert::finish(Format::Jpeg, raw_u8(1, 1, SampleLayout::Rgb, false, {1, 2, 3}), info, 1, 1, {});
        ASSERT_TRUE(d) << c.what;
        // Compared as the EXIF number, so Rotate90 reads as 6 and Normal as 1.
        EXPECT_EQ(base::exif_value(d->orientation), c.expected) << c.what;
        EXPECT_EQ(d->exif, c.exif) << c.what;  // the block is kept as found
    }
}

// The image shrinks to fit the box with its proportions kept. 400 x 300 in 200 x 200 is halved to
// 200 x 150, while 300 x 200 is limited by its width and gets 200 * 200 / 300 = 133.3, so 133
// rows. An image that already fits is not enlarged, and a box with a zero side counts as no box.
TEST(Finish, Fit) {
    struct Case {
        std::size_t w, h;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> box;
        std::size_t fw, fh;
        // Selects the filter for the expected image; it has no effect in cases where the size
        // stays the same.
        bool box_filter;  // ratio >= 2
    };
    const std::vector<Case> cases = {
        {400, 300, std::pair{200u, 200u}, 200, 150, true},    // ratio exactly 2
        {300, 200, std::pair{200u, 200u}, 200, 133, false},   // ratio 1.5: Lanczos-3
        {200, 100, std::pair{200u, 200u}, 200, 100, false},   // already fits
        {400, 300, std::pair{0u, 60u}, 400, 300, false},      // zero side: no fit
        {400, 300, std::pair{80u, 0u}, 400, 300, false},
        {400, 300, std::nullopt, 400, 300, false},
    };
    for (const auto& c : cases) {
        // A vertical ramp with a sharp edge: the filters give different values near it.
        std::vector<float> s(c.w * c.h * 4);
        for (std::size_t y = 0; y < c.h; ++y)
            for (std::size_t x = 0; x < c.w; ++x) {
                float* p = &s[(y * c.w + x) * 4];
                // The colour edge lies at a third of the width, so for 400 columns x = 0 to 132
                // are black and the rest white.
                p[0] = p[1] = p[2] = x < c.w / 3 ? 0.0f : 1.0f;
                // Alpha steps from 1 to 0.5 at half height, across the direction of the colour
                // edge, so the two planes hold different patterns.
                p[3] = y < c.h / 2 ? 1.0f : 0.5f;
            }
        DecodeOptions opts;
        opts.fit_within = c.box;
        const auto d = convert::finish(Format::Tiff, raw_f32(c.w, c.h, SampleLayout::Rgb, true, s), {}, 
                                       static_cast<std::uint32_t>(c.w), static_cast<std::uint32_t>(c.h), opts);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->width, c.fw);
        EXPECT_EQ(d->height, c.fh);
        EXPECT_EQ(d->rgb.width(), c.fw);
        // The alpha plane has to shrink together with the colour, or the two would no longer match
        // pixel for pixel.
        EXPECT_EQ(d->alpha->width(), c.fw);
        EXPECT_EQ(d->alpha->height(), c.fh);
        // The source size stays that of the file, whatever the fit did to the pixels.
        EXPECT_EQ(d->source_width, c.w);
        EXPECT_EQ(d->source_height, c.h);
        // Both cases that shrink also change their width, so comparing widths is enough to find
        // them.
        if (c.fw != c.w) {
            const auto filter = c.box_filter ? raster::ResampleFilter::Box : raster::ResampleFilter::Lanczos3;
            raster::PixelVec<raster::Rgb> full(c.w * c.h);
            // Takes the three colour samples of each group of four and skips alpha. The expected
            // image is therefore resampled from colour alone, and finish must not weight the
            // colour by alpha when it shrinks.
            for (std::size_t i = 0; i < full.size(); ++i) full[i] = {s[4 * i], s[4 * i + 1], s[4 * i + 2]};
            const auto expected = raster::fit(raster::Image<raster::Rgb>(c.w, c.h, std::move(full)), c.fw, c.fh, filter);
            // The comparison is exact, so finish has to use the same filter on the same linear
            // values as this direct call to raster::fit.
            EXPECT_EQ(d->rgb, expected) << c.w << "x" << c.h;
        }
    }
}

TEST(Finish, RecordsFlags) {
    Raw r = raw_u8(2, 1, SampleLayout::Grey, false, {0, 255});
    // The recorded depth describes the source and does not scale the samples: they are still
    // bytes, and 255 becomes 1.0 below although the depth is 1.
    r.bit_depth = 1;
    const auto d = convert::finish(Format::Bmp, r, {}, 2, 1, {});
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->grey);
    EXPECT_FALSE(d->cmyk);
    EXPECT_FALSE(d->float_samples);
    EXPECT_EQ(d->bit_depth, 1);
    EXPECT_EQ(d->format, Format::Bmp);
    // A grey sample is copied into all three colour channels.
    EXPECT_EQ(d->rgb.pixels()[1], (raster::Rgb{1, 1, 1}));
    const auto c = convert::finish(Format::Psd, raw_f32(1, 1, SampleLayout::Cmyk, false, {0, 0, 0, 0}), {}, 1, 1, {});
    EXPECT_TRUE(c->cmyk);
    EXPECT_TRUE(c->float_samples);
}

TEST(SizeGuards, CheckSize) {
    // The limit counts pixels, and reaching it is allowed: 32768 * 32768 is exactly 2^30 and
    // passes, while one more row is refused.
    const std::uint64_t limit = std::uint64_t{1} << 30;
    EXPECT_TRUE(convert::check_size(Format::Png, 32768, 32768, limit));
    const auto big = convert::check_size(Format::Png, 32768, 32769, limit);
    ASSERT_FALSE(big);
    // The error carries both sides as claimed, so the message can show them.
    EXPECT_EQ(big.error(), Error::too_large(32768, 32769));
    EXPECT_EQ(big.error().message(), "image too large: 32768\u00D732769");
    // A header claiming 2^32 x 2^32 saturates rather than wrapping to a small product.
    EXPECT_EQ(convert::check_size(Format::Psd, std::size_t{1} << 32, std::size_t{1} << 32, limit).error(),
              Error::too_large(std::uint64_t{1} << 32, std::uint64_t{1} << 32));
    // A zero side is malformed data rather than too large, and it is reported with the format's
    // name.
    EXPECT_EQ(convert::check_size(Format::Png, 0, 5, limit).error().message(), "malformed Png data: zero dimension");
    // DecodeOptions can stand in place of the number, and the zero check works the same way there.
    EXPECT_EQ(convert::check_size(Format::Png, 5, 0, DecodeOptions{}).error().message(),
              "malformed Png data: zero dimension");
}

TEST(SizeGuards, ZeroedBytes) {
    const auto empty = convert::zeroed_bytes(Format::Png, 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // Zero bytes must not allocate at all, hence the check on capacity as well as on size.
    EXPECT_EQ(empty->capacity(), 0u);
    // One small buffer and one of a little over 3 MiB, since allocators commonly serve small and
    // large requests in different ways.
    for (const std::size_t n : {std::size_t{1000}, (std::size_t{3} << 20) + 5}) {
        {
            // Let go dirty, for the allocator to hand out again.
            std::vector<std::uint8_t> dirty(n, 0xAB);
            // Tells the compiler that the memory is read here, so it can't drop the 0xAB fill as a
            // dead store. Without it the block might be handed back clean and the zero check below
            // would prove little.
            asm volatile("" : : "g"(dirty.data()) : "memory");
        }
        const auto some = convert::zeroed_bytes(Format::Png, n);
        ASSERT_TRUE(some);
        EXPECT_EQ(*some, std::vector<std::uint8_t>(n, 0)) << n;
    }
    // What no machine can give is an error, never an abort.
    for (std::size_t n : {std::size_t{1} << 62, std::numeric_limits<std::size_t>::max()}) {
        // The two sizes fail differently in a plain vector: 2^62 is within its max_size and throws
        // bad_alloc, the largest size_t exceeds it and throws length_error. Both must come back as
        // an ordinary error.
        const auto huge = convert::zeroed_bytes(Format::Png, n);
        ASSERT_FALSE(huge);
        EXPECT_EQ(huge.error().message(),
                  "malformed Png data: not enough memory for a " + std::to_string(n) + "-byte image buffer");
    }
}

TEST(SizeGuards, FinishOfAHugeClaimIsAnError) {
    // A decoder that claims 2^31 + 1 pixels (with the samples to match in count only
    // through a one-row image) gets TooLarge rather than an attempt to allocate.
    Raw r = raw_u8((std::size_t{1} << 31) + 1, 1, SampleLayout::Grey, false, {});
    r.buf = std::vector<std::uint8_t>();
    // The claim needs 2^31 + 1 samples and the buffer has none, so the length check answers and
    // the error is about the buffer.
    const auto d = convert::finish(Format::Png, std::move(r), {}, 0, 0, {});
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().message(), "malformed Png data: sample buffer too short");
}

// Samples are scaled to 0 to 1, clamped and returned as one flat float vector. The first number is
// the count of samples stored per pixel, the second how many of them are kept.
TEST(DeviceSamples, ClampedAndFlattened) {
    Raw r = raw_u8(1, 1, SampleLayout::Cmyk, false, {});
    r.buf = std::vector<std::uint16_t>{0, 65535, 32768, 0};
    const auto s = convert::device_samples(r, 4, 4);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_EQ(s[1], 1.0f);
    // 32768 / 65535 is slightly more than a half, about 0.500008.
    EXPECT_NEAR(s[2], 0.500008f, 1e-6f);
    EXPECT_EQ(s[3], 0.0f);

    // With 4 stored and 3 kept, the last sample of each pixel (0.2 and 9) is dropped. Of the
    // others, 1.5 and infinity become 1, and -1 and NaN become 0.
    const auto f = convert::device_samples(raw_f32(2, 1, SampleLayout::Rgb, true, {1.5f, -1, NAN, 0.2f, 0.1f, INFINITY, 0.3f, 9}),
                                           4, 3);
    EXPECT_EQ(f, (std::vector<float>{1, 0, 0, 0.1f, 1, 0.3f}));
}

// Each ink is subtracted from paper white, and the result is read as an sRGB code and made linear.
// Magenta 0.5 leaves green at 0.5, which the power part turns into about 0.214. Black 0.99 leaves
// 0.01, below the curve's threshold of 0.04045, so it is divided by 12.92.
TEST(Cmyk, NaiveFormula) {
    struct Case {
        std::array<float, 4> cmyk;
        raster::Rgb rgb;
    };
    const std::vector<Case> cases = {
        {{0, 0, 0, 0}, {1, 1, 1}},
        {{0, 0, 0, 1}, {0, 0, 0}},
        {{1, 0, 0, 0}, {0, 1, 1}},
        {{0, 0.5f, 0, 0}, {1, std::pow((0.5f + 0.055f) / 1.055f, 2.4f), 1}},
        {{0, 0, 0, 0.99f}, {0.01f / 12.92f, 0.01f / 12.92f, 0.01f / 12.92f}},
    };
    for (const auto& c : cases) {
        // Four samples make one pixel.
        const auto px = convert::cmyk(c.cmyk);
        ASSERT_EQ(px.size(), 1u);
        EXPECT_NEAR(px[0].r, c.rgb.r, 1e-6f);
        EXPECT_NEAR(px[0].g, c.rgb.g, 1e-6f);
        EXPECT_NEAR(px[0].b, c.rgb.b, 1e-6f);
    }
}

}  // namespace
}  // namespace zorva::codecs
