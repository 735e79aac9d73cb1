/*
 * Exercises the Image container from construction through moving, mapping, reorienting, cropping,
 * bilinear sampling and conversion to and from bytes and sRGB. Many tests start from numbered(),
 * where a pixel's value is its own index, so a misplaced pixel reveals where it came from.
 * Orientation results are checked against a separate lookup, oriented_source(), and the consuming
 * variants into_oriented and into_crop are checked against their copying counterparts. Empty
 * images, sizes whose product overflows and non-finite floats recur throughout, because the class
 * has to give a defined answer for each.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>

#include "zorva/color/transfer.h"
#include "zorva/raster/image.h"

using namespace zorva::raster;

namespace {

// Copies the pixels in row order into a plain vector, so that a result can be compared with a
// literal list.
template <class P>
std::vector<P> vec_of(const Image<P>& img) {
    return std::vector<P>(img.pixels().begin(), img.pixels().end());
}

// Pixel (x, y) holds y * w + x; in a picture 4 wide, (1, 1) is 5. Values are distinct, so equality
// checks also prove position.
Image<int> numbered(std::size_t w, std::size_t h) {
    return Image<int>::from_fn(w, h, [w](std::size_t x, std::size_t y) { return static_cast<int>(y * w + x); });
}

// The generator is shared by reference across calls, so the picture repeats for a seed because
// from_fn visits pixels in a fixed order and braces evaluate the three draws from left to right.
Image<Rgb> random_rgb(std::size_t w, std::size_t h, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    return Image<Rgb>::from_fn(w, h, [&](std::size_t, std::size_t) { return Rgb{d(rng), d(rng), d(rng)}; });
}

// The source pixel that orientation o puts at result (x, y), from the orientation table.
std::pair<std::size_t, std::size_t> oriented_source(Orientation o, std::size_t W, std::size_t H, std::size_t x,
                                                    std::size_t y) {
    // W and H are the sides of the source, while x and y run over the result, whose sides are
    // swapped in the last four cases. For a 3 x 1 source, Rotate270 fills result (0, 0) from (W -
    // 1 - 0, 0) = (2, 0), the last pixel.
    switch (o) {
        case Orientation::Normal: return {x, y};
        case Orientation::FlipH: return {W - 1 - x, y};
        case Orientation::Rotate180: return {W - 1 - x, H - 1 - y};
        case Orientation::FlipV: return {x, H - 1 - y};
        case Orientation::Transpose: return {y, x};
        case Orientation::Rotate90: return {y, H - 1 - x};
        case Orientation::Transverse: return {W - 1 - y, H - 1 - x};
        case Orientation::Rotate270: return {W - 1 - y, x};
    }
    return {0, 0};
}

constexpr Orientation ALL[] = {Orientation::Normal,    Orientation::FlipH,    Orientation::Rotate180,
                               Orientation::FlipV,     Orientation::Transpose, Orientation::Rotate90,
                               Orientation::Transverse, Orientation::Rotate270};

}  // namespace

TEST(Image, ConstructionChecksTheInvariant) {
    EXPECT_NO_THROW(Image<float>(2, 3, std::vector<float>(6)));
    EXPECT_THROW(Image<float>(2, 3, std::vector<float>(5)), RasterFailure);
    EXPECT_THROW(Image<float>(SIZE_MAX, 2, std::vector<float>(0)), RasterFailure);
    // from_parts applies the same size rule as the constructor but reports a mismatch through its
    // return value instead of throwing.
    EXPECT_FALSE(Image<float>::from_parts(2, 3, std::vector<float>(7)).has_value());
    EXPECT_TRUE(Image<float>::from_parts(0, 3, {}).has_value());
    const Image<float> e(0, 5, {});
    EXPECT_EQ(e.width(), 0u);
    // A zero side does not collapse the other one: the height of 5 survives although there are no
    // pixels.
    EXPECT_EQ(e.height(), 5u);
    EXPECT_TRUE(e.empty());
}

TEST(Image, SizesFromOutsideAreBoundedBeforeAllocation) {
    // 2^40 pixels still fit in a 64-bit size, so this request has to be stopped by the limit and
    // not by the overflow check that the next one meets.
    auto huge = Image<Rgb>::try_zeroed(1u << 20, 1u << 20);
    ASSERT_FALSE(huge.has_value());
    EXPECT_NE(huge.error().message().find("exceeds the limit"), std::string::npos) << huge.error().message();
    auto overflow = Image<float>::try_zeroed(SIZE_MAX / 2, 3);
    ASSERT_FALSE(overflow.has_value());
    EXPECT_THROW(Image<float>::zeroed(SIZE_MAX, SIZE_MAX), RasterFailure);
    EXPECT_THROW(Image<float>::filled(1u << 16, 1u << 16, 1.0f), RasterFailure);
    EXPECT_THROW(Image<float>::from_fn(1u << 16, 1u << 16, [](std::size_t, std::size_t) { return 0.0f; }), RasterFailure);
    auto ok = Image<float>::try_zeroed(3, 2);
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->pixel_count(), 6u);
}

// Buffers from LARGE_BUFFER_BYTES up are mapped apart from the heap; growing across the
// threshold, copying and moving must keep every pixel and hand each buffer back to the path
// it came from.
TEST(Image, LargeBuffersBehaveAsSmallOnes) {
    // The extra 1000 pixels matter below, where the count is rounded down to whole rows of 1000:
    // at most 999 are dropped, so the image built from them still lies above the threshold.
    constexpr std::size_t large = LARGE_BUFFER_BYTES / sizeof(Rgb) + 1000;
    PixelVec<Rgb> grown;
    // Pushing one pixel at a time makes the vector reallocate repeatedly, so it begins in small
    // buffers and crosses into a large one with live contents.
    for (std::size_t k = 0; k < large; ++k) grown.push_back(Rgb{float(k), 0.5f, -float(k)});
    ASSERT_GE(grown.capacity() * sizeof(Rgb), LARGE_BUFFER_BYTES);
    EXPECT_EQ(grown[large - 1].r, float(large - 1));
    // Index 12345 must stay below large; a much lower threshold would need a smaller index here.
    EXPECT_EQ(grown[12345].b, -12345.0f);

    const Image<Rgb> img(1000, large / 1000, PixelVec<Rgb>(grown.begin(), grown.begin() + (large / 1000) * 1000));
    Image<Rgb> copy = img;
    EXPECT_TRUE(copy == img);
    // Writing to the copy must leave img as it was, which shows that the two do not share a
    // buffer.
    copy.pixels()[0].g = 2.0f;
    EXPECT_FALSE(copy == img);
    const Image<Rgb> moved = std::move(copy);
    EXPECT_EQ(moved.pixels()[0].g, 2.0f);
    grown.resize(10);
    // Ten pixels are far below the threshold, so a reallocation here carries them from a large
    // buffer back to a small one.
    grown.shrink_to_fit();
    EXPECT_EQ(grown[9].r, 9.0f);
}

TEST(Image, MoveLeavesAValidEmptyImage) {
    Image<int> a = numbered(3, 2);
    Image<int> b = std::move(a);
    // The moved-from image must report 0 x 0. Keeping its old sides of 3 and 2 beside an emptied
    // buffer would break the rule that width times height equals the number of pixels.
    EXPECT_EQ(a.width(), 0u);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(a.height(), 0u);
    EXPECT_EQ(a.pixel_count(), 0u);
    EXPECT_EQ(b.pixel_count(), 6u);
    // into_vec consumes the image, hence the std::move, and leaves b with no pixels and a width of
    // 0.
    auto v = std::move(b).into_vec();
    EXPECT_EQ(v.size(), 6u);
    EXPECT_EQ(b.width(), 0u);
    EXPECT_EQ(b.pixel_count(), 0u);
}

TEST(Image, FromFnOrder) {
    std::vector<std::pair<std::size_t, std::size_t>> calls;
    auto img = Image<int>::from_fn(3, 2, [&](std::size_t x, std::size_t y) {
        // Appending without a lock relies on from_fn making its calls one after another, row by
        // row with x running fastest.
        calls.emplace_back(x, y);
        return static_cast<int>(10 * y + x);
    });
    EXPECT_EQ(calls, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
    EXPECT_EQ(img(2, 1), 12);
    EXPECT_EQ(img.row(1)[0], 10);
    // Offset 3 exists in the buffer as pixel (0, 1), so at() has to test x against the width and
    // not just the combined index.
    EXPECT_THROW((void)img.at(3, 0), std::out_of_range);
}

TEST(Image, MapAndMapInPlace) {
    const auto img = numbered(37, 19);
    const auto twice = img.map([](int v) { return 2.0f * static_cast<float>(v); });
    // The pixel type of the result follows from what the function returns, here float from int.
    static_assert(std::is_same_v<decltype(twice), const Image<float>>);
    ASSERT_EQ(twice.width(), 37u);
    ASSERT_EQ(twice.height(), 19u);
    for (std::size_t i = 0; i < twice.pixel_count(); ++i) EXPECT_EQ(twice.pixels()[i], 2.0f * static_cast<float>(i));
    auto m = img;
    m.map_in_place([](int v) { return v + 1; });
    for (std::size_t i = 0; i < m.pixel_count(); ++i) EXPECT_EQ(m.pixels()[i], static_cast<int>(i) + 1);
}

TEST(Image, EmptyImagesNeverCallThePixelFunction) {
    // Atomic, so the count would be right even if the pixel function were called from several
    // threads.
    std::atomic<int> calls{0};
    for (auto [w, h] : {std::pair<std::size_t, std::size_t>{0, 4}, {4, 0}, {0, 0}}) {
        Image<float> e(w, h, {});
        auto m = e.map([&](float v) { ++calls; return v; });
        EXPECT_EQ(m.width(), w);
        EXPECT_EQ(m.height(), h);
        EXPECT_TRUE(m.empty());
        e.map_in_place([&](float v) { ++calls; return v; });
        auto z = e.zip_map(Image<int>(w, h, {}), [&](float a, int) { ++calls; return a; });
        ASSERT_TRUE(z.has_value());
        EXPECT_EQ(z->width(), w);
        EXPECT_EQ(z->height(), h);
    }
    EXPECT_EQ(calls.load(), 0);
}

TEST(Image, ZipMap) {
    const auto a = numbered(5, 4);
    const auto b = a.map([](int v) { return static_cast<double>(v) * 0.5; });
    auto z = a.zip_map(b, [](int x, double y) { return static_cast<double>(x) + y; });
    ASSERT_TRUE(z.has_value());
    for (std::size_t i = 0; i < z->pixel_count(); ++i) EXPECT_EQ(z->pixels()[i], 1.5 * static_cast<double>(i));

    const auto p = Image<float>::filled(4, 3, 1.0f);
    // Both pictures have 12 pixels, so comparing pixel counts would miss the mismatch; the sides
    // themselves must be compared.
    const auto q = Image<float>::filled(3, 4, 1.0f);
    auto bad = p.zip_map(q, [](float x, float y) { return x + y; });
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message().rfind("zip_map: size mismatch", 0), 0u) << bad.error().message();
    EXPECT_NE(bad.error().message().find("(4, 3)"), std::string::npos);
    EXPECT_NE(bad.error().message().find("(3, 4)"), std::string::npos);
}

TEST(Image, MaxIgnoringNan) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Image<float> a(4, 1, {1.0f, nan, 3.0f, nan});
    const Image<float> b(4, 1, {2.0f, 5.0f, nan, nan});
    // A NaN on one side yields the other side's value, and NaN remains when both sides are NaN.
    auto m = a.zip_map(b, max_ignore_nan);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->pixels()[0], 2.0f);
    EXPECT_EQ(m->pixels()[1], 5.0f);
    EXPECT_EQ(m->pixels()[2], 3.0f);
    EXPECT_TRUE(std::isnan(m->pixels()[3]));
}

TEST(Image, RotateCw) {
    const Image<char> abc(3, 1, {'a', 'b', 'c'});
    const auto r = abc.rotate_cw();
    EXPECT_EQ(r.width(), 1u);
    EXPECT_EQ(r.height(), 3u);
    EXPECT_EQ(vec_of(r), (std::vector<char>{'a', 'b', 'c'}));
    const auto r270 = abc.oriented(Orientation::Rotate270);
    EXPECT_EQ(r270.width(), 1u);
    EXPECT_EQ(vec_of(r270), (std::vector<char>{'c', 'b', 'a'}));
    // Bottom-left becomes top-left.
    const auto big = numbered(130, 70);
    const auto rb = big.rotate_cw();
    EXPECT_EQ(rb(0, 0), big(0, 69));
    for (std::size_t y = 0; y < rb.height(); ++y) {
        // The column of the result picks the source row counted from the bottom: x = 0 reads row
        // 69, and y becomes the source column.
        for (std::size_t x = 0; x < rb.width(); ++x) ASSERT_EQ(rb(x, y), big(y, 69 - x));
    }
}

TEST(Image, OrientationsMatchTheTable) {
    // Strips one pixel wide, an almost square picture and one with no pixels catch mixed-up sides
    // that a square picture would hide.
    for (auto [W, H] : {std::pair<std::size_t, std::size_t>{5, 3}, {1, 4}, {4, 1}, {67, 66}, {0, 3}}) {
        const auto src = numbered(W, H);
        for (Orientation o : ALL) {
            const auto out = src.oriented(o);
            // Depends on the numeric values of the enum: the orientations from 4 up exchange width
            // and height.
            const bool swap = static_cast<int>(o) >= 4;
            ASSERT_EQ(out.width(), swap ? H : W);
            ASSERT_EQ(out.height(), swap ? W : H);
            for (std::size_t y = 0; y < out.height(); ++y) {
                for (std::size_t x = 0; x < out.width(); ++x) {
                    const auto [sx, sy] = oriented_source(o, W, H, x, y);
                    ASSERT_EQ(out(x, y), src(sx, sy)) << static_cast<int>(o);
                }
            }
            // into_oriented gives the same pixels.
            EXPECT_EQ(Image<int>(src).into_oriented(o), out);
        }
    }
}

TEST(Image, OrientationRoundTrips) {
    const auto src = numbered(7, 4);
    EXPECT_EQ(src.oriented(Orientation::Normal), src);
    EXPECT_EQ(src.oriented(Orientation::Rotate90).oriented(Orientation::Rotate270), src);
    // These five undo themselves when applied twice. The quarter turns do not, which is why they
    // are paired with each other above.
    for (Orientation o : {Orientation::FlipH, Orientation::FlipV, Orientation::Rotate180, Orientation::Transpose,
                          Orientation::Transverse}) {
        EXPECT_EQ(src.oriented(o).oriented(o), src) << static_cast<int>(o);
    }
    // Normal reuses the very same vector.
    auto img = numbered(7, 4);
    const int* before = img.pixels().data();
    auto same = std::move(img).into_oriented(Orientation::Normal);
    EXPECT_EQ(same.pixels().data(), before);
    // A value outside the eight is refused.
    EXPECT_THROW((void)src.oriented(static_cast<Orientation>(8)), RasterFailure);
}

TEST(Image, Crop) {
    const auto src = numbered(4, 3);
    // An origin right on the edge leaves no columns, while the height of 5 is cut to the 3 rows
    // there are.
    const auto a = src.crop(4, 0, 5, 5);
    EXPECT_EQ(a.width(), 0u);
    EXPECT_EQ(a.height(), 3u);
    const auto b = src.crop(1, 1, 1000, 1000);
    EXPECT_EQ(b.width(), 3u);
    EXPECT_EQ(b.height(), 2u);
    EXPECT_EQ(vec_of(b), (std::vector<int>{5, 6, 7, 9, 10, 11}));
    EXPECT_EQ(Image<int>(src).into_crop(1, 1, 1000, 1000), b);
    // Adding origin and size would wrap around here, so the clamping must not depend on that sum.
    const auto c = src.crop(SIZE_MAX, SIZE_MAX, SIZE_MAX, SIZE_MAX);
    EXPECT_EQ(c.width(), 0u);
    EXPECT_EQ(c.height(), 0u);
    // Tries all 900 combinations on the 4 x 3 picture, among them origins past the edge and sizes
    // of zero, to hold the in-place crop to the copying one.
    for (std::size_t x = 0; x <= 5; ++x)
        for (std::size_t y = 0; y <= 4; ++y)
            for (std::size_t w = 0; w <= 5; ++w)
                for (std::size_t h = 0; h <= 4; ++h) ASSERT_EQ(Image<int>(src).into_crop(x, y, w, h), src.crop(x, y, w, h));
    // into_crop reuses the source vector.
    auto big = numbered(100, 100);
    const int* before = big.pixels().data();
    auto sub = std::move(big).into_crop(10, 20, 30, 40);
    EXPECT_EQ(sub.pixels().data(), before);
    // The kept rows have been packed to the front of the old buffer: (0, 0) is source pixel (10,
    // 20), and (29, 39) is source pixel (39, 59).
    EXPECT_EQ(sub(0, 0), 20 * 100 + 10);
    EXPECT_EQ(sub(29, 39), 59 * 100 + 39);
}

TEST(Image, SampleBilinear) {
    const auto img = random_rgb(5, 4);
    // Pixel centres lie at half coordinates, so (0.5, 0.5) hits pixel (0, 0) exactly, and x = 1.0
    // is midway between the first two columns.
    EXPECT_EQ(img.sample_bilinear(0.5f, 0.5f), img(0, 0));
    EXPECT_EQ(img.sample_bilinear(3.5f, 2.5f), img(3, 2));
    const Rgb mid = img.sample_bilinear(1.0f, 0.5f);
    const Rgb p0 = img(0, 0), p1 = img(1, 0);
    EXPECT_EQ(mid.r, p0.r + 0.5f * (p1.r - p0.r));
    EXPECT_EQ(mid.g, p0.g + 0.5f * (p1.g - p0.g));
    EXPECT_EQ(mid.b, p0.b + 0.5f * (p1.b - p0.b));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(img.sample_bilinear(-100.0f, -100.0f), img(0, 0));
    EXPECT_EQ(img.sample_bilinear(0.2f, 0.2f), img(0, 0));
    // Coordinates outside the picture take the nearest edge pixel, and NaN counts as the lower
    // edge. C++ leaves converting NaN or 1e30 to an integer undefined, so such values must be
    // dealt with while still floats.
    EXPECT_EQ(img.sample_bilinear(nan, nan), img(0, 0));
    EXPECT_EQ(img.sample_bilinear(1e30f, 1e30f), img(4, 3));
    EXPECT_EQ(img.sample_bilinear(std::numeric_limits<float>::infinity(), 0.5f), img(4, 0));
    const Image<Rgb> one(1, 1, {Rgb{0.1f, 0.2f, 0.3f}});
    for (float p : {-5.0f, 0.0f, 0.3f, 0.5f, 0.9f, 7.0f, nan}) EXPECT_EQ(one.sample_bilinear(p, p), one(0, 0));
}

TEST(Image, SampleBilinearOnEmptyImageIsRefused) {
    for (auto [w, h] : {std::pair<std::size_t, std::size_t>{0, 0}, {0, 3}, {3, 0}}) {
        const Image<Rgb> e(w, h, {});
        // There is no nearest pixel to fall back on, so sampling an empty image throws.
        EXPECT_THROW((void)e.sample_bilinear(0.5f, 0.5f), RasterFailure);
    }
}

TEST(Image, FromBytesAndAsBytes) {
    std::vector<std::uint8_t> b16(16);
    for (std::size_t i = 0; i < 16; ++i) b16[i] = static_cast<std::uint8_t>(i * 7);
    auto img = Image<Rgba8>::from_bytes(2, 2, b16);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(img->width(), 2u);
    // Pixel (1, 0) starts at byte 4, and 4 * 7 = 28.
    EXPECT_EQ((*img)(1, 0), (Rgba8{28, 35, 42, 49}));
    EXPECT_EQ(img->as_bytes(), b16);
    EXPECT_FALSE(Image<Rgba8>::from_bytes(2, 2, std::span(b16).first(15)).has_value());
    std::vector<std::uint8_t> b17(17);
    EXPECT_FALSE(Image<Rgba8>::from_bytes(2, 2, b17).has_value());
    // width x height x 4 that overflows must not match a small buffer by wrapping around.
    const std::size_t big = std::size_t{1} << 62;
    EXPECT_FALSE(Image<Rgba8>::from_bytes(big, 1, {}).has_value());          // 2^62 * 4 wraps to 0
    // Here width times height is already 2^64, so the pixel count wraps to 0 before the four bytes
    // per pixel come in.
    EXPECT_FALSE(Image<Rgba8>::from_bytes(big, 4, {}).has_value());
    EXPECT_FALSE(Image<Rgba8>::from_bytes(SIZE_MAX, SIZE_MAX, std::span(b16)).has_value());
    EXPECT_FALSE(Image<Rgba8>::from_bytes((std::size_t{1} << 32) + 1, (std::size_t{1} << 30), std::span(b16).first(4)).has_value());
    auto empty = Image<Rgba8>::from_bytes(0, 7, {});
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->height(), 7u);
    EXPECT_TRUE(empty->as_bytes().empty());
}

TEST(Image, ToSrgb8) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Image<Rgb> img(5, 1, {Rgb{-0.5f, nan, 0.0f}, Rgb{1.0f, 7.0f, 0.5f}, Rgb{0.18f, 0.0f, 0.0f},
                                 Rgb{-0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()},
                                 Rgb{1e-9f, 0.999f, 0.0031308f}});
    const auto out = img.to_srgb8();
    // Negative values and NaN encode to 0, values above 1 and infinity to 255, and alpha is always
    // opaque.
    EXPECT_EQ(out(0, 0), (Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(out(1, 0), (Rgba8{255, 255, 188, 255}));
    EXPECT_EQ(out(2, 0), (Rgba8{118, 0, 0, 255}));
    EXPECT_EQ(out(3, 0), (Rgba8{0, 255, 0, 255}));
    // Every channel agrees with encode_srgb8, on a big image whose rows span several blocks.
    const auto big = random_rgb(1031, 17, 5).map([](const Rgb& p) { return Rgb{p.r * 1.2f - 0.1f, p.g, p.b * p.b}; });
    const auto enc = big.to_srgb8();
    for (std::size_t i = 0; i < big.pixel_count(); ++i) {
        const Rgb p = big.pixels()[i];
        // Red was stretched to run from about -0.1 to 1.1, so the comparison covers clamping at
        // both ends as well as ordinary values.
        ASSERT_EQ(enc.pixels()[i], (Rgba8{zorva::color::encode_srgb8(p.r), zorva::color::encode_srgb8(p.g),
                                         zorva::color::encode_srgb8(p.b), 255}));
    }
}

TEST(Image, ToLinearRoundTrip) {
    std::vector<Rgba8> px;
    for (int i = 0; i < 256; ++i) {
        px.push_back(Rgba8{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                           static_cast<std::uint8_t>((i * 37) & 255), static_cast<std::uint8_t>(i / 2)});
    }
    const Image<Rgba8> img(16, 16, px);
    const auto lin = img.to_linear();
    EXPECT_EQ(lin(0, 0).r, 0.0f);
    EXPECT_EQ(lin(0, 0).g, 1.0f);
    const auto back = lin.to_srgb8();
    for (std::size_t i = 0; i < 256; ++i) {
        // The colours return exactly, but the varying alpha is lost on the way through Rgb and
        // comes back as 255.
        EXPECT_EQ(back.pixels()[i], (Rgba8{px[i].r, px[i].g, px[i].b, 255}));
    }
}

TEST(Image, Luminance) {
    const Image<Rgb> img(2, 1, {Rgb{1, 1, 1}, Rgb{0.5f, 0.25f, 2.0f}});
    const auto y = img.luminance();
    // This is the largest float below 1: the weighted sum of white falls one rounding step short.
    // The comparison is exact, so adding the terms in another order could change it.
    EXPECT_EQ(y(0, 0), 0.99999994f);
    EXPECT_EQ(y(1, 0), zorva::color::luminance_2020(0.5f, 0.25f, 2.0f));
}

TEST(Image, Transpose) {
    const auto src = numbered(13, 7).map([](int v) { return static_cast<float>(v); });
    const auto t = src.transpose();
    ASSERT_EQ(t.width(), 7u);
    ASSERT_EQ(t.height(), 13u);
    for (std::size_t y = 0; y < 13; ++y)
        for (std::size_t x = 0; x < 7; ++x) ASSERT_EQ(t(x, y), src(y, x));
    EXPECT_EQ(t.transpose(), src);
    const auto e = Image<float>(0, 4, {}).transpose();
    EXPECT_EQ(e.width(), 4u);
    EXPECT_EQ(e.height(), 0u);
}
