/*
 * Checks that a gain table map brightens a raw image by the right factor at the right place, and
 * leaves the image alone when the map cannot be used. The helpers build a small map, wrap it in a
 * raw source and make a plan whose frame covers the stored 300 × 200 source; each test then runs
 * the apply step in place on an image and compares pixels. Brightness is tested with a single grid
 * point, so position has no effect, and position with one entry per point, so brightness has none.
 * The geometry test gets its expected positions by sampling a picture of coordinates through the
 * same frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "zorva/pipeline/local_tone.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/source.h"

namespace ds = zorva::develop::settings;
namespace gt = zorva::raw::gaintable;
using zorva::geom::Orientation;
using zorva::pipeline::Plan;
using zorva::pipeline::SourceInfo;
using zorva::pipeline::geometry::Frame;
using zorva::pipeline::local_tone::LocalTone;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;
namespace local_tone = zorva::pipeline::local_tone;

// A namespace of its own: batch-mates have their own W, H and plan helpers.
namespace local_tone_test {
namespace {

constexpr std::uint32_t SW = 300, SH = 200;  // the stored source

// Spaces the grid so that its first and last points fall on 0 and 1: 3 rows give a spacing of 0.5.
// A single row or none takes 1.0, which avoids a division by zero and the wrap of `rows - 1` at 0.
// The length of `gains` is not checked against rows × cols × n, so callers can build tables of the
// wrong length on purpose.
gt::GainTableMap map_of(std::size_t rows, std::size_t cols, std::size_t n, std::vector<float> gains) {
    gt::GainTableMap m;
    m.points_v = rows;
    m.points_h = cols;
    m.spacing_v = rows > 1 ? 1.0 / static_cast<double>(rows - 1) : 1.0;
    m.spacing_h = cols > 1 ? 1.0 / static_cast<double>(cols - 1) : 1.0;
    m.table_points = n;
    m.input_weights = {0, 0, 0, 0, 1};  // the largest channel
    m.gains = std::move(gains);
    return m;
}

// The empty second member leaves the placement unset, and the map then spans the whole stored
// source.
SourceInfo raw_source(gt::GainTableMap map) {
    SourceInfo s;
    s.raw = true;
    s.local_tone = std::make_shared<LocalTone>(LocalTone{std::move(map), {}});
    return s;
}

ds::DevelopSettings with_local_tone(ds::DevelopSettings d = {}) {
    d.profile.camera_local_tone = true;
    return d;
}

// The frame is built for the stored SW × SH source whatever the output size, so a 20 × 10 render
// still maps back to 300 × 200. The geometry in `d` must be set before this call, since the frame
// is worked out here.
Plan plan_for(const ds::DevelopSettings& d, std::uint32_t out_w, std::uint32_t out_h) {
    Plan p;
    p.settings = std::make_shared<const ds::DevelopSettings>(d);
    p.frame = Frame::with_lens(SW, SH, d, true, std::nullopt);
    p.render_width = out_w;
    p.render_height = out_h;
    return p;
}

// Red repeats after 50 columns and green after 30 rows, so neighbouring pixels differ and a gain
// applied anywhere shows up in an exact comparison.
RgbImage varied(std::size_t w, std::size_t h) {
    return RgbImage::from_fn(w, h, [](std::size_t x, std::size_t y) {
        return Rgb{0.05f + 0.01f * static_cast<float>(x % 50), 0.2f + 0.02f * static_cast<float>(y % 30), 0.3f};
    });
}

// Each case spoils one thing in a setup that would otherwise double the image, and the result must
// then be equal bit for bit.
TEST(LocalTone, LeavesTheImageAloneWhenItDoesNotApply) {
    const gt::GainTableMap doubling = map_of(2, 2, 1, {2, 2, 2, 2});
    struct Case {
        const char* name;
        SourceInfo source;
        bool camera_local_tone;
    };
    SourceInfo not_raw = raw_source(doubling);
    not_raw.raw = false;
    gt::GainTableMap short_table = doubling;
    // The 2 × 2 × 1 grid needs exactly 4 gains; this table has 3 and the next one 5.
    short_table.gains.pop_back();
    gt::GainTableMap long_table = doubling;
    long_table.gains.push_back(2);
    gt::GainTableMap no_entries = doubling;
    no_entries.table_points = 0;
    gt::GainTableMap no_rows = map_of(0, 2, 1, {});
    gt::GainTableMap overflowing = doubling;
    // 2^40 × 2^30 is 2^70, which wraps to 0 in a 64-bit size, so a plain product of the dimensions
    // cannot be used to judge the table's length.
    overflowing.points_v = std::size_t{1} << 40;
    overflowing.points_h = std::size_t{1} << 30;
    const Case cases[] = {
        {"no_map", SourceInfo{.raw = true}, true},
        {"camera_local_tone_off", raw_source(doubling), false},
        {"not_raw", not_raw, true},
        {"table_too_short", raw_source(short_table), true},
        {"table_too_long", raw_source(long_table), true},
        {"no_entries_per_point", raw_source(no_entries), true},
        {"no_rows", raw_source(no_rows), true},
        {"grid_size_overflows", raw_source(overflowing), true},
    };
    for (const Case& c : cases) {
        ds::DevelopSettings d;
        d.profile.camera_local_tone = c.camera_local_tone;
        const RgbImage before = varied(SW, SH);
        RgbImage img = before;
        local_tone::apply(img, c.source, plan_for(d, SW, SH));
        EXPECT_EQ(img, before) << c.name;
    }
}

TEST(LocalTone, BrightnessPicksTheGain) {
    // One grid point: the position plays no part. Neutral pixels are neutral in ProPhoto too,
    // so the largest channel is the working value.
    struct Case {
        const char* name;
        std::vector<float> gains;
        float gamma;
        float value;
        float expected_gain;
    };
    // The place on the curve is brightness^gamma × the number of entries, held to the last entry.
    // With {1, 3}, 0.25 × 2 = 0.5 lies halfway and gives 2; with gamma 2, 0.6² × 2 = 0.72 gives 1
    // + 0.72 × 2 = 2.44. With three entries, 1.0 gives 3, which is held to index 2 and gain 5.
    const Case cases[] = {
        {"all_ones_unchanged", {1, 1, 1}, 1, 0.4f, 1},
        {"all_twos_double", {2, 2, 2}, 1, 0.4f, 2},
        {"halfway_along_the_curve", {1, 3}, 1, 0.25f, 2},
        {"at_the_first_entry", {1, 3}, 1, 0.0f, 1},
        {"brightness_one_takes_the_last_entry", {1, 2, 5}, 1, 1.0f, 5},
        {"above_one_takes_the_last_entry", {1, 2, 5}, 1, 3.0f, 5},
        {"gamma_squares_the_brightness", {1, 3}, 2, 0.6f, 2.44f},
        {"negative_gain_is_zero", {-1, -1}, 1, 0.5f, 0},
    };
    for (const Case& c : cases) {
        gt::GainTableMap m = map_of(1, 1, c.gains.size(), c.gains);
        m.gamma = c.gamma;
        RgbImage img = RgbImage::filled(20, 10, Rgb{c.value, c.value, c.value});
        local_tone::apply(img, raw_source(m), plan_for(with_local_tone(), 20, 10));
        for (const Rgb& p : img.pixels()) {
            ASSERT_NEAR(p.r, c.value * c.expected_gain, 2e-6f * std::max(1.0f, c.value)) << c.name;
            ASSERT_EQ(p.r, p.g) << c.name;
        }
    }
    // All ones is exactly the image itself.
    RgbImage img = varied(SW, SH);
    // 3 × 4 points of 2 entries need the 24 gains given here.
    local_tone::apply(img, raw_source(map_of(3, 4, 2, std::vector<float>(24, 1.0f))),
                      plan_for(with_local_tone(), SW, SH));
    EXPECT_EQ(img, varied(SW, SH));
}

// A 5 × 5 grid over the source whose gain is a(column) + b(row), flat across the outer
// cells so that the half pixel at the picture's border (where a bilinear sample repeats the
// edge) sees the same gain as a point exactly on the border.
constexpr std::array<float, 5> A{0.8f, 0.8f, 1.4f, 1.1f, 1.1f};
// Neither table is symmetric and the two differ, so a flipped or exchanged axis changes the gain.
// Their sums run from 0.6 to 1.7.
constexpr std::array<float, 5> B{0.0f, 0.0f, 0.3f, -0.2f, -0.2f};

// Gains are stored row by row. Bilinear interpolation of a(column) + b(row) equals the sum of the
// two one-dimensional interpolations, which is why the test can add two calls of `profile`.
gt::GainTableMap position_map() {
    std::vector<float> gains;
    for (std::size_t r = 0; r < 5; ++r)
        for (std::size_t c = 0; c < 5; ++c) gains.push_back(A[c] + B[r]);
    return map_of(5, 5, 1, gains);
}

// The piecewise-linear profile of a table at a normalised position.
double profile(const std::array<float, 5>& t, double u) {
    // Five points make four cells: u = 0.375 gives f = 1.5, halfway from t[1] to t[2], which is
    // 1.1 for A.
    const double f = std::clamp(u, 0.0, 1.0) * 4.0;
    // At u = 1, f is 4; holding the cell to 3 keeps t[i + 1] inside the array and still yields
    // t[4].
    const auto i = std::min<std::size_t>(static_cast<std::size_t>(f), 3);
    return t[i] + (f - static_cast<double>(i)) * (t[i + 1] - t[i]);
}

TEST(LocalTone, FollowsTheGeometryBackToTheSource) {
    // The stored position of every output pixel, found independently: the frame resamples a
    // picture whose pixels hold their own centres (bilinear sampling keeps a linear ramp).
    const RgbImage coords = RgbImage::from_fn(SW, SH, [](std::size_t x, std::size_t y) {
        // Blue stays 0 inside the source, so a sampled blue other than 0 marks a point that fell
        // outside it.
        return Rgb{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, 0.0f};
    });
    const SourceInfo source = raw_source(position_map());
    const Rgb flat{0.2f, 0.3f, 0.25f};

    struct Case {
        const char* name;
        Orientation orientation;
        bool flip_h, flip_v;
        double angle;
        zorva::geom::Rect rect;
        double distortion;
    };
    const zorva::geom::Rect whole{0, 0, 1, 1};
    // The eight orientations come first on their own, then the output flips, the straightened
    // crops and the lens warp, partly combined, so that a wrong order of the steps shows.
    const Case cases[] = {
        {"normal", Orientation::Normal, false, false, 0, whole, 0},
        {"flip_h_orientation", Orientation::FlipH, false, false, 0, whole, 0},
        {"rotate_180", Orientation::Rotate180, false, false, 0, whole, 0},
        {"flip_v_orientation", Orientation::FlipV, false, false, 0, whole, 0},
        {"transpose", Orientation::Transpose, false, false, 0, whole, 0},
        {"rotate_90", Orientation::Rotate90, false, false, 0, whole, 0},
        {"transverse", Orientation::Transverse, false, false, 0, whole, 0},
        {"rotate_270", Orientation::Rotate270, false, false, 0, whole, 0},
        {"output_flip_h", Orientation::Normal, true, false, 0, whole, 0},
        {"output_flip_v_turned", Orientation::Rotate90, false, true, 0, whole, 0},
        {"straightened_crop", Orientation::Normal, false, false, 7, {0.15, 0.1, 0.85, 0.8}, 0},
        {"straightened_crop_turned_and_flipped", Orientation::Rotate270, true, false, -5, {0.1, 0.2, 0.9, 0.95}, 0},
        {"lens_warp", Orientation::Normal, false, false, 0, whole, -100},
        {"lens_warp_turned", Orientation::Transverse, false, true, 3, {0.05, 0.05, 0.95, 0.95}, -100},
    };
    for (const Case& c : cases) {
        ds::DevelopSettings d = with_local_tone();
        d.orientation = c.orientation;
        d.crop.flip_h = c.flip_h;
        d.crop.flip_v = c.flip_v;
        d.crop.geometry.angle = c.angle;
        d.crop.geometry.rect = c.rect;
        d.optics().distortion = c.distortion;
        // A quarter turn exchanges the sides before the crop is taken. For the Rotate270 crop the
        // turned picture is 200 × 300, and the output is 200 × 0.8 = 160 by 300 × 0.75 = 225.
        const bool swap = zorva::base::exchanges_width_height(c.orientation);
        const double ow = swap ? SH : SW, oh = swap ? SW : SH;
        const auto out_w = static_cast<std::uint32_t>(std::lround(ow * (c.rect.x1 - c.rect.x0)));
        const auto out_h = static_cast<std::uint32_t>(std::lround(oh * (c.rect.y1 - c.rect.y0)));
        const Plan plan = plan_for(d, out_w, out_h);
        // Makes sure that the lens cases really go through the warp and that the others do not.
        ASSERT_EQ(plan.frame.warp.has_value(), c.distortion != 0) << c.name;

        const RgbImage where = plan.frame.sample(coords, out_w, out_h);
        RgbImage img = RgbImage::filled(out_w, out_h, flat);
        local_tone::apply(img, source, plan);

        std::size_t outside = 0;
        for (std::size_t y = 0; y < out_h; ++y) {
            for (std::size_t x = 0; x < out_w; ++x) {
                const Rgb w = where(x, y);
                const Rgb got = img(x, y);
                if (w.b != 0.0f) {  // the blank grey of a point outside the source
                    ++outside;
                    ASSERT_EQ(got, flat) << c.name << " at " << x << "," << y;
                    continue;
                }
                // The sampled values are pixel centres in source pixels, so dividing by the source
                // size gives the map position from 0 to 1.
                const double u = w.r / SW, v = w.g / SH;
                const double gain = profile(A, u) + profile(B, v);
                ASSERT_NEAR(got.g / flat.g, gain, 1e-5) << c.name << " at " << x << "," << y << " (" << u << ", "
                                                        << v << ")";
            }
        }
        // The warp must push some pixels outside, or the check for untouched pixels above would
        // never run; without it no pixel may fall outside.
        if (c.distortion != 0) {
            EXPECT_GT(outside, 0u) << c.name;
        } else {
            EXPECT_EQ(outside, 0u) << c.name;
        }
    }
}

TEST(LocalTone, PlacementWithinTheMap) {
    // The rendered source covers the right half of the map's picture: its left edge reads the
    // map's middle column.
    gt::GainTableMap m = map_of(1, 3, 1, {1.0f, 2.0f, 4.0f});
    SourceInfo s;
    s.raw = true;
    s.local_tone = std::make_shared<LocalTone>(LocalTone{m, gt::SourcePlacement{0.5, 0.0, 0.5, 1.0}});
    RgbImage img = RgbImage::filled(SW, SH, Rgb{0.1f, 0.1f, 0.1f});
    local_tone::apply(img, s, plan_for(with_local_tone(), SW, SH));
    // Pixel x samples u = (x + 0.5)/SW, map position 0.5 + u/2: gain 2 + 4·(u/2)·... linear
    // from 2 at u = 0 to 4 at u = 1.
    for (const std::size_t x : {0u, 75u, 150u, 299u}) {
        // For x = 150, u is about 0.5017, the map position 0.7508 and the gain about 3.003.
        const double u = (static_cast<double>(x) + 0.5) / SW;
        EXPECT_NEAR(img(x, 50).r / 0.1, 2.0 + 2.0 * u, 1e-5) << x;
    }
}

}  // namespace
}  // namespace local_tone_test
