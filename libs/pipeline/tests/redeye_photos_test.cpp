// Red eyes drawn onto real photos (skin, sclera, an iris of one of four colours, a red pupil of
// 4 to 30 pixels with a soft edge and a glint), outlined as a user would outline them, and
// rendered at two scales: where the pupil is found, and how much of it the correction covers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include "retouch_photos.h"
#include "linear_stage.h"

namespace {

using namespace zorva::pipeline;
using namespace zorva_test;
using zorva::develop::settings::DevelopSettings;
using zorva::develop::settings::RedEye;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

constexpr Rgb SKIN_LINEAR{0.62f, 0.36f, 0.25f};
constexpr Rgb SCLERA{0.78f, 0.74f, 0.70f};
constexpr Rgb RED_PUPIL{0.42f, 0.035f, 0.03f};
constexpr Rgb GLINT{0.95f, 0.95f, 0.95f};
constexpr Rgb GREY_PUPIL{0.2f, 0.2f, 0.2f};
constexpr Rgb DARK_PUPIL{0.015f, 0.012f, 0.012f};
const char* const IRIS_NAMES[4] = {"brown", "blue", "green", "grey"};
// In the same order as IRIS_NAMES, since iris_colour indexes both arrays.
constexpr Rgb IRIS[4] = {{0.11f, 0.05f, 0.025f}, {0.06f, 0.10f, 0.18f}, {0.07f, 0.12f, 0.06f}, {0.16f, 0.17f, 0.18f}};

// t = 0 gives a and t = 1 gives b. t is not limited here; draw_eye clamps it before each call.
Rgb eye_mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// One drawn eye, canvas pixels.
struct DrawnEye {
    double x, y;    // pupil centre
    double pupil;   // pupil radius
    double iris;    // iris radius
    int iris_colour;
    Rgb pupil_colour;
    // The red channel is enough to tell the three pupil colours apart, 0.42 against 0.2 and 0.015.
    // Exact comparison works because the colour is copied from the constant.
    bool red() const { return pupil_colour.r == RED_PUPIL.r; }
    // The glint sits up and to the left, wholly inside the pupil: for a radius of 10 its centre is
    // about 4.95 away and its own radius is 2.2, so it reaches out to 7.15.
    double glint_x() const { return x - 0.35 * pupil; }
    double glint_y() const { return y - 0.35 * pupil; }
    double glint_r() const { return 0.22 * pupil; }
};

// Paints from the outside in: skin, sclera, iris, pupil, glint. The patch must lie entirely inside
// the canvas, as pixels are written without a bounds check. The number of random draws depends on
// the eye's size and rng is shared with scene_on, so a draw added here changes every later eye of
// the scene.
void draw_eye(RgbImage& canvas, const DrawnEye& e, std::mt19937& rng) {
    std::uniform_real_distribution<float> grain(-0.08f, 0.08f);
    const double half_w = 2.3 * e.iris, half_h = 1.5 * e.iris;
    for (auto y = static_cast<std::size_t>(e.y - half_h); y < static_cast<std::size_t>(e.y + half_h + 1); ++y) {
        for (auto x = static_cast<std::size_t>(e.x - half_w); x < static_cast<std::size_t>(e.x + half_w + 1); ++x) {
            // X and Y run from the pupil centre to the middle of the pixel, hence the half.
            const double X = static_cast<double>(x) + 0.5 - e.x, Y = static_cast<double>(y) + 0.5 - e.y;
            if (std::pow(X / half_w, 2) + std::pow(Y / half_h, 2) > 1) continue;
            Rgb c = SKIN_LINEAR * (1.0f + 0.3f * grain(rng));
            // The opening between the lids is 0.95 iris radii high, so the lids cut off the iris a
            // little at top and bottom. The pupil, at 1 / 2.2 of the iris radius, stays whole.
            if (std::pow(X / (2.0 * e.iris), 2) + std::pow(Y / (0.95 * e.iris), 2) <= 1) {
                const double d = std::hypot(X, Y);
                c = SCLERA;
                if (d <= e.iris) c = IRIS[e.iris_colour] * (1.0f + grain(rng));
                // The edge is one pixel wide: for a radius of 10 the pupil's share is 1 at
                // distance 9.5, 0.5 at 10 and 0 at 10.5.
                c = eye_mix(c, e.pupil_colour, static_cast<float>(std::clamp(e.pupil + 0.5 - d, 0.0, 1.0)));
                const double dg = std::hypot(X + e.x - e.glint_x(), Y + e.y - e.glint_y());
                c = eye_mix(c, GLINT, static_cast<float>(std::clamp(e.glint_r() + 0.5 - dg, 0.0, 1.0)));
            }
            canvas(x, y) = c;
        }
    }
}

struct EyeScene {
    RgbImage canvas;
    std::vector<DrawnEye> eyes;
    std::vector<RedEye> outlines;
};

// Twenty eyes on a 5 × 4 grid: sixteen red ones (every iris colour, random pupil sizes), two
// with a grey and two with a dark pupil; each outlined with its centre off by up to 0.2 iris
// radii and semi-axes of 1.1 to 1.8 and 0.9 to 1.1 iris radii.
EyeScene scene_on(const RetouchPhoto& photo, unsigned seed) {
    // One generator feeds sizes, positions, grain and outlines, so a seed fixes the whole scene
    // and the order of the draws is part of it.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    EyeScene s{photo.linear, {}, {}};
    const double W = RETOUCH_W, H = RETOUCH_H, L = std::max(W, H);
    for (int cell = 0; cell < 20; ++cell) {
        DrawnEye e;
        e.pupil = 4 + 26 * unit(rng);
        e.iris = 2.2 * e.pupil;
        // cell % 5 is the column and the integer quotient cell / 5 below is the row; each centre
        // is then shifted by up to 4 pixels.
        e.x = (cell % 5 + 0.5) * W / 5 + (unit(rng) - 0.5) * 8;
        e.y = (cell / 5 + 0.5) * H / 4 + (unit(rng) - 0.5) * 8;
        // The sixteen red cells get each iris colour four times.
        e.iris_colour = cell % 4;
        e.pupil_colour = cell < 16 ? RED_PUPIL : (cell < 18 ? GREY_PUPIL : DARK_PUPIL);
        draw_eye(s.canvas, e, rng);
        s.eyes.push_back(e);
        const double angle = 2 * M_PI * unit(rng), off = 0.2 * e.iris * unit(rng);
        RedEye r;
        // The centre is stored as a fraction of width and height separately, but the semi-axes
        // below are fractions of the longer side, L. Mixing the two up would misplace the outline
        // on any canvas that isn't square.
        r.center = {(e.x + off * std::cos(angle)) / W, (e.y + off * std::sin(angle)) / H};
        r.rx = (1.1 + 0.7 * unit(rng)) * e.iris / L;
        r.ry = (0.9 + 0.2 * unit(rng)) * e.iris / L;
        r.pupil_size = 50;
        r.darken = 50;
        s.outlines.push_back(r);
    }
    return s;
}

// Makes one render. The stage it returns holds the linear image, the 8-bit picture and the plan
// with the eyes found, and the test reads all three.
LinearStage render_both(const std::shared_ptr<const RgbImage>& source, const DevelopSettings& d, std::uint64_t width,
                        std::uint64_t height) {
    RenderRequest req;
    req.width = width;
    req.height = height;
    return linear_stage(source, d, req);
}

// Holds sums over the red eyes of one iris colour; they become means only when printed. centre and
// radius are relative to the drawn pupil's radius, so small and large eyes weigh the same.
struct Tally {
    std::size_t eyes = 0;
    double centre = 0, radius = 0, precision = 0, recall = 0;
};

TEST(RedEyePhotos, PupilsFoundAndCoveredOnRealPhotos) {
    const auto photos = retouch_photos();
    ASSERT_EQ(photos.size(), 15u) << "the eleven camera JPEGs and four libjxl-testdata photos";
    std::map<std::string, Tally> by_iris;
    std::size_t red_eyes = 0, centred = 0, beyond_changed = 0, normal_pupils_changed = 0, normal_changed_half = 0;
    float largest_normal_change = 0;
    double recall_sum = 0;
    unsigned seed = 151;
    for (const RetouchPhoto& photo : photos) {
        SCOPED_TRACE(photo.name);
        // Each photo gets its own seed, so the eyes differ between photos but repeat from run to
        // run.
        const EyeScene scene = scene_on(photo, seed++);
        const auto source = std::make_shared<const RgbImage>(scene.canvas);
        DevelopSettings plain, with_eyes;
        with_eyes.red_eye() = scene.outlines;
        for (const std::uint64_t width : {RETOUCH_W, RETOUCH_W / 2}) {
            // Multiplying before dividing keeps the integer division from losing the aspect ratio.
            const std::uint64_t height = width * RETOUCH_H / RETOUCH_W;
            const LinearStage without = render_both(source, plain, width, height);
            const LinearStage with = render_both(source, with_eyes, width, height);
            const RgbImage &before = without.linear, &after = with.linear;
            const Plan& p = with.plan;
            ASSERT_EQ(before.width(), after.width());
            ASSERT_EQ(with.picture.width(), after.width());
            // Found and drawn eyes are paired by index below, so the plan must keep one entry per
            // outline, in the same order.
            ASSERT_EQ(p.eyes.size(), scene.eyes.size());
            // Converts canvas pixels to render pixels: 1 at full size and 0.5 at half size.
            const double s = static_cast<double>(after.width()) / RETOUCH_W;
            // Only pixels within an eye's reach change, in the linear step and in the render.
            for (std::size_t y = 0; y < after.height(); ++y) {
                for (std::size_t x = 0; x < after.width(); ++x) {
                    // Compared bit by bit, so even the smallest float change counts, and the pixel
                    // must match in both the linear image and the final picture to be passed over.
                    if (std::memcmp(&after(x, y), &before(x, y), sizeof(Rgb)) == 0 &&
                        std::memcmp(&with.picture(x, y), &without.picture(x, y), sizeof(zorva::raster::Rgba8)) == 0) {
                        continue;
                    }
                    bool in_reach = false;
                    for (const auto& k : p.eyes) {
                        // Reach is measured from the circle that was found, not the drawn one: a
                        // found radius of 10 allows changes up to 13.5 pixels from its centre.
                        in_reach |= std::hypot(x + 0.5 - k.cx, y + 0.5 - k.cy) < 1.35 * k.r;
                    }
                    beyond_changed += in_reach ? 0 : 1;
                }
            }
            for (std::size_t i = 0; i < scene.eyes.size(); ++i) {
                const DrawnEye& e = scene.eyes[i];
                const auto& k = p.eyes[i];
                const double cx = e.x * s, cy = e.y * s, r = e.pupil * s;
                // The true pupil: its disc without the glint.
                const auto in_pupil = [&](double X, double Y) {
                    // The glint's soft edge goes half a canvas pixel past its radius and is left
                    // out as well, because those pixels are not purely red.
                    return std::hypot(X - cx, Y - cy) <= r &&
                           std::hypot(X - e.glint_x() * s, Y - e.glint_y() * s) > (e.glint_r() + 0.5) * s;
                };
                // Taking the larger of the found and the drawn radius keeps the spill of an
                // oversized circle in view, where it lowers precision.
                const double reach = 1.5 * std::max<double>(k.r, r) + 2;
                std::size_t truth = 0, corrected = 0, both = 0, pupil_changed = 0;
                float pupil_largest = 0;
                // Signed coordinates let the window start left of or above the image; unsigned
                // ones would wrap to huge values.
                for (auto y = static_cast<std::ptrdiff_t>(cy - reach); y <= static_cast<std::ptrdiff_t>(cy + reach); ++y) {
                    for (auto x = static_cast<std::ptrdiff_t>(cx - reach); x <= static_cast<std::ptrdiff_t>(cx + reach); ++x) {
                        if (x < 0 || y < 0 || x >= static_cast<std::ptrdiff_t>(after.width()) ||
                            y >= static_cast<std::ptrdiff_t>(after.height())) {
                            continue;
                        }
                        const Rgb b = before(x, y), a = after(x, y);
                        // The share a of the correction: red moved from its own value towards
                        // the darkened mean of green and blue.
                        const float n = 0.5f * (b.g + b.b) * (1.0f - 0.9f * k.darken);
                        // With green 0.035, blue 0.03 and k.darken 0.5 the target n is 0.0325 *
                        // 0.55, about 0.018. Red falling from 0.42 to 0.219 is then a share of one
                        // half. Where red already equals the target the share is undefined and
                        // counts as 0.
                        const float share = std::abs(n - b.r) > 1e-6f ? (a.r - b.r) / (n - b.r) : 0.0f;
                        const bool t = in_pupil(x + 0.5, y + 0.5), c = share > 0.5f;
                        truth += t;
                        corrected += c;
                        both += t && c;
                        // The pure pupil, inside its soft edge, of a normal eye stays as it was.
                        if (t && std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r - s &&
                            std::memcmp(&a, &b, sizeof a) != 0) {
                            ++pupil_changed;
                            pupil_largest = std::max({pupil_largest, std::abs(a.r - b.r),
                                                       std::abs(a.g - b.g), std::abs(a.b - b.b)});
                        }
                    }
                }
                // Grey and dark pupils only count changed pixels and stay out of the averages.
                // Full size and half size are kept apart because only the full-size count is
                // asserted; the other is printed.
                if (!e.red()) {
                    (width == RETOUCH_W ? normal_pupils_changed : normal_changed_half) += pupil_changed;
                    // This takes in both sizes, though it is printed for half size. Full-size eyes
                    // add 0 as long as none of their pupil pixels change.
                    largest_normal_change = std::max(largest_normal_change, pupil_largest);
                    continue;
                }
                ++red_eyes;
                const double centre_error = std::hypot(k.cx - cx, k.cy - cy) / r;
                centred += centre_error <= 0.3;
                // An eye with no corrected pixels scores 0 here and in precision, where the check
                // also prevents 0 / 0. A missed eye thus pulls the means down instead of dropping
                // out.
                const double recall = truth ? static_cast<double>(both) / truth : 0.0;
                const double precision = corrected ? static_cast<double>(both) / corrected : 0.0;
                recall_sum += recall;
                Tally& t = by_iris[IRIS_NAMES[e.iris_colour]];
                ++t.eyes;
                t.centre += centre_error;
                t.radius += k.r / r;
                t.precision += precision;
                t.recall += recall;
            }
        }
    }
    std::printf("iris   eyes  centre-error/r  radius-ratio  precision  recall\n");
    // Printed before the final checks, so the figures are there even when a check fails. Each iris
    // colour collects 4 eyes * 15 photos * 2 sizes = 120.
    for (const auto& [name, t] : by_iris) {
        const double n = static_cast<double>(t.eyes);
        std::printf("%-6s %4zu  %14.3f  %12.3f  %9.3f  %6.3f\n", name.c_str(), t.eyes, t.centre / n, t.radius / n,
                    t.precision / n, t.recall / n);
    }
    std::printf("centred within 0.3 pupil radii: %zu of %zu\n", centred, red_eyes);
    // Downscaled, the sampling's ringing around the glint takes the same amount off every
    // channel of a dark pupil, which makes some of its pixels count as red.
    std::printf("grey and dark pupils at half size: %zu pixels changed, by at most %.4f\n", normal_changed_half,
                static_cast<double>(largest_normal_change));
    // Each red eye counts once per size, 480 in all. Stopping here on a wrong count also keeps the
    // mean recall from dividing by zero.
    ASSERT_EQ(red_eyes, 15u * 16u * 2u);
    // 0.9 * 480 = 432 eyes must be centred. Precision has no threshold and is only printed, so a
    // correction that spills within its reach shows up in the table alone.
    EXPECT_GE(static_cast<double>(centred), 0.9 * static_cast<double>(red_eyes));
    EXPECT_GE(recall_sum / static_cast<double>(red_eyes), 0.95);
    EXPECT_EQ(beyond_changed, 0u) << "pixels beyond every eye's reach changed";
    EXPECT_EQ(normal_pupils_changed, 0u) << "grey or dark pupils under a human-eye record changed at full size";
}

}  // namespace
