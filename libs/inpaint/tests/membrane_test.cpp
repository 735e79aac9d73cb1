/*
 * Checks the membrane fill, which makes each hole pixel the mean of its neighbours while the known
 * pixels keep their bits. Some tests use holes whose answer can be worked out directly, such as a
 * single pixel or a linear ramp; others call the inner steps sor and solve_rec on one channel,
 * where both change the plane they are given. The remaining checks cover refused sizes, and that
 * neither the other channels nor the number of threads affect a result.
 */
#include "zorva/inpaint/membrane.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include <cmath>
#include <limits>

#include "fixtures.h"

namespace {

using namespace zorva::inpaint::membrane;
using inpaint_test::Picture;

// Largest |value - mean of its existing four-neighbours| over the hole, channel by channel.
double harmonic_residual(const Picture& p, const std::vector<float>& out) {
    double worst = 0.0;
    const std::size_t w = p.width, h = p.height, c = p.channels;
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            if (!p.hole[y * w + x]) continue;
            for (std::size_t k = 0; k < c; ++k) {
                double sum = 0.0;
                int n = 0;
                // Reads the filled picture, so neighbours that are hole pixels themselves count
                // with their solved values. At a border the missing neighbours are left out and n
                // falls to 3 or 2.
                auto add = [&](std::size_t qx, std::size_t qy) { sum += out[(qy * w + qx) * c + k], ++n; };
                if (x > 0) add(x - 1, y);
                if (x + 1 < w) add(x + 1, y);
                if (y > 0) add(x, y - 1);
                if (y + 1 < h) add(x, y + 1);
                worst = std::max(worst, std::fabs(out[(y * w + x) * c + k] - sum / n));
            }
        }
    }
    // A small residual is a local property: a wide hole can have one and still be some way off the
    // exact solution. LinearRampComesBack therefore compares the values themselves.
    return worst;
}

// Compares bits, so a known pixel must be carried over and not recomputed to nearly the same
// value. A failed ASSERT ends this helper but not the calling test.
void expect_known_unchanged(const Picture& p, const std::vector<float>& out) {
    ASSERT_EQ(out.size(), p.pixels.size());
    for (std::size_t i = 0; i < p.hole.size(); ++i) {
        if (p.hole[i]) continue;
        for (std::size_t k = 0; k < p.channels; ++k) {
            const std::size_t j = i * p.channels + k;
            ASSERT_EQ(std::memcmp(&out[j], &p.pixels[j], sizeof(float)), 0) << "known pixel " << i << " changed";
        }
    }
}

TEST(MembraneFill, SizesAndDegenerateHoles) {
    Picture none = inpaint_test::smooth_picture(10, 9, 3);
    EXPECT_TRUE(inpaint_test::same_bits(membrane_fill(10, 9, 3, none.pixels, none.hole), none.pixels))
        << "no hole: unchanged";

    Picture all = inpaint_test::smooth_picture(12, 11, 2);
    // With no known pixel there is no boundary value to spread, and the expected fill is exactly
    // 0.
    std::fill(all.hole.begin(), all.hole.end(), 1);
    const auto zeros = membrane_fill(12, 11, 2, all.pixels, all.hole);
    ASSERT_EQ(zeros.size(), all.pixels.size());
    for (float v : zeros) ASSERT_EQ(v, 0.0f) << "an all-hole image has nothing to meet";

    EXPECT_TRUE(membrane_fill(0, 5, 3, {}, {}).empty());
    EXPECT_TRUE(membrane_fill(5, 0, 3, {}, {}).empty());

    Picture p = inpaint_test::smooth_picture(8, 8, 3);
    inpaint_test::add_rect(p, 2, 2, 5, 5);
    struct Bad {
        const char* what;
        std::size_t w, h, c, pixel_len, hole_len;
    };
    // An 8 x 8 picture with 3 channels needs 192 floats and 64 mask entries. The contract for
    // sizes that do not fit is to return the given pixels unchanged. The last two rows have
    // products beyond size_t, which must not pass by wrapping round.
    const Bad bad[] = {
        {"short mask", 8, 8, 3, 192, 63},
        {"long mask", 8, 8, 3, 192, 64},  // against a 7-wide image
        {"short pixels", 8, 8, 3, 191, 64},
        {"wrong channels", 8, 8, 2, 192, 64},
        {"overflowing width", std::numeric_limits<std::size_t>::max() / 4, 8, 3, 192, 64},
        {"overflowing channels", 8, 8, std::numeric_limits<std::size_t>::max() / 16, 192, 64},
    };
    for (const Bad& b : bad) {
        // The row is found by its label, so the label has to change in both places. At 7 wide the
        // picture has 56 pixels, which makes the 64 mask entries too many.
        const std::size_t w = std::string_view(b.what) == "long mask" ? 7 : b.w;
        const auto out = membrane_fill(w, b.h, b.c, std::span(p.pixels).first(b.pixel_len),
                                       std::span(p.hole).first(b.hole_len));
        EXPECT_TRUE(inpaint_test::same_bits(out, std::span(p.pixels).first(b.pixel_len))) << b.what;
    }
}

// All neighbours of a single hole pixel are known, so the exact answer is their plain mean: four
// values inside, three on a border and two in a corner.
TEST(MembraneFill, SinglePixelsMeetTheirNeighbours) {
    struct Case {
        const char* what;
        std::size_t x, y;
    };
    const Case cases[] = {{"inside", 4, 3}, {"left border", 0, 3}, {"corner", 9, 0}, {"bottom border", 5, 6}};
    for (const Case& c : cases) {
        Picture p = inpaint_test::smooth_picture(10, 7, 1, 0.5f);
        p.hole[c.y * 10 + c.x] = 1;
        const auto out = membrane_fill(10, 7, 1, p.pixels, p.hole);
        double sum = 0.0;
        int n = 0;
        auto add = [&](std::size_t qx, std::size_t qy) { sum += p.pixels[qy * 10 + qx], ++n; };
        if (c.x > 0) add(c.x - 1, c.y);
        if (c.x + 1 < 10) add(c.x + 1, c.y);
        if (c.y > 0) add(c.x, c.y - 1);
        if (c.y + 1 < 7) add(c.x, c.y + 1);
        EXPECT_NEAR(out[c.y * 10 + c.x], sum / n, 2e-5) << c.what;
        expect_known_unchanged(p, out);
    }
}

// Small holes and narrow images are solved at full size: a mean start and the long relaxation.
TEST(MembraneFill, SmallCasesSolveDirectly) {
    struct Case {
        const char* what;
        std::size_t w, h, x0, y0, x1, y1;
    };
    // The first hole is 8 x 8 = 64 pixels; the other two are larger, but lie in pictures only 7
    // wide or 5 high.
    const Case cases[] = {
        {"64 hole pixels", 40, 30, 10, 10, 18, 18},
        {"narrow image", 7, 60, 1, 5, 6, 50},
        {"low image", 80, 5, 10, 1, 70, 4},
    };
    for (const Case& c : cases) {
        Picture p = inpaint_test::smooth_picture(c.w, c.h, 1, 0.2f);
        inpaint_test::add_rect(p, c.x0, c.y0, c.x1, c.y1);
        std::vector<float> plane = p.pixels;
        // Kept as a float and summed in row order, since the results are compared as bits and
        // another type or order could round the mean differently.
        float sum = 0.0f;
        std::size_t known = 0;
        for (std::size_t i = 0; i < plane.size(); ++i) {
            if (p.hole[i]) plane[i] = 0.0f;
            else sum += plane[i], ++known;
        }
        std::vector<float> direct = plane;
        for (std::size_t i = 0; i < direct.size(); ++i) {
            if (p.hole[i]) direct[i] = sum / static_cast<float>(known);
        }
        // The direct copy starts from the mean of the known pixels and is relaxed with up to 2000
        // sweeps at factor 1.85. The other plane goes in with zeros in the hole, so solve_rec has
        // to find the same start by itself and then relax in the same way.
        sor(c.w, c.h, p.hole, direct, 2000, 1.85f);
        solve_rec(c.w, c.h, p.hole, plane, 0);
        EXPECT_TRUE(inpaint_test::same_bits(plane, direct)) << c.what;
    }
}

TEST(MembraneFill, RelaxationRunsAtLeastOneSweep) {
    Picture p = inpaint_test::smooth_picture(5, 5, 1);
    p.hole[12] = 1;
    std::vector<float> plane = p.pixels;
    plane[12] = 100.0f;
    // A limit of 0 sweeps must still run one. Factor 1 puts the pixel exactly at the mean of its
    // neighbours, so nothing is left of the 100. In a 5 wide picture index 12 is (2, 2), with 11
    // and 13 beside it and 7 and 17 above and below.
    sor(5, 5, p.hole, plane, 0, 1.0f);
    EXPECT_NEAR(plane[12], (((p.pixels[11] + p.pixels[13]) + p.pixels[7]) + p.pixels[17]) / 4.0f, 1e-6);
}

TEST(MembraneFill, LinearRampComesBack) {
    struct Case {
        const char* what;
        std::size_t w, h;
        double radius, tolerance;
    };
    // Small holes converge fully; wide ones keep what the sweep limits leave.
    const Case cases[] = {
        {"hole of 29 pixels", 40, 36, 3.0, 1e-4},
        {"hole of 113 pixels", 50, 44, 6.0, 1e-4},
        {"hole of 5000 pixels", 140, 130, 40.0, 3e-3},
        {"hole of 25000 pixels", 400, 300, 90.0, 3e-3},
    };
    for (const Case& c : cases) {
        const std::size_t w = c.w, h = c.h;
        // One channel rises along x and the other falls along y, so a mix-up of channels or axes
        // shows as a large error.
        Picture p{w, h, 2, std::vector<float>(w * h * 2), std::vector<std::uint8_t>(w * h, 0)};
        for (std::size_t y = 0; y < h; ++y) {
            for (std::size_t x = 0; x < w; ++x) {
                p.pixels[(y * w + x) * 2] = 0.2f + 0.6f * static_cast<float>(x) / static_cast<float>(w);
                p.pixels[(y * w + x) * 2 + 1] = 0.9f - 0.5f * static_cast<float>(y) / static_cast<float>(h);
            }
        }
        // The disc stays clear of the borders on purpose of the check: at a border a neighbour is
        // missing, and the mean of the remaining ones is no longer the value of the ramp.
        inpaint_test::add_disc(p, w * 0.5, h * 0.5, c.radius);
        const auto out = membrane_fill(w, h, 2, p.pixels, p.hole);
        // A ramp is harmonic, so the filled values are the ramp itself.
        double worst = 0.0;
        for (std::size_t i = 0; i < w * h; ++i) {
            if (!p.hole[i]) continue;
            const std::size_t x = i % w, y = i / w;
            worst = std::max(worst, std::fabs(out[i * 2] - (0.2 + 0.6 * double(x) / double(w))));
            worst = std::max(worst, std::fabs(out[i * 2 + 1] - (0.9 - 0.5 * double(y) / double(h))));
        }
        EXPECT_LT(worst, c.tolerance) << c.what;
        expect_known_unchanged(p, out);
    }
}

TEST(MembraneFill, ChannelsAreIndependentAndThreadCountFree) {
    for (const std::size_t side : {40, 90}) {  // below and above the parallel channel loop
        Picture p = inpaint_test::smooth_picture(side, side, 3, 0.3f);
        // Two separate holes, one inside and one in the corner, so the residual check also covers
        // pixels with missing neighbours. At side 40 the corner hole is 8 x 13 pixels.
        inpaint_test::add_disc(p, side * 0.4, side * 0.6, side * 0.25);
        inpaint_test::add_rect(p, 0, 0, side / 5, side / 3);
        const auto out = membrane_fill(side, side, 3, p.pixels, p.hole);
        expect_known_unchanged(p, out);
        EXPECT_LT(harmonic_residual(p, out), 1e-3);
        for (std::size_t c = 0; c < 3; ++c) {
            // Each channel is filled again as a picture of its own and must match in bits, so
            // neither the start value nor the point where the relaxation stops may depend on the
            // other channels.
            std::vector<float> one(side * side);
            for (std::size_t i = 0; i < one.size(); ++i) one[i] = p.pixels[i * 3 + c];
            const auto single = membrane_fill(side, side, 1, one, p.hole);
            for (std::size_t i = 0; i < one.size(); ++i) {
                ASSERT_EQ(std::memcmp(&single[i], &out[i * 3 + c], sizeof(float)), 0) << "channel " << c;
            }
        }
        std::vector<float> in_one, in_eight;
        // The first result was computed outside these arenas, so three thread settings are
        // compared with one another.
        oneapi::tbb::task_arena(1).execute([&] { in_one = membrane_fill(side, side, 3, p.pixels, p.hole); });
        oneapi::tbb::task_arena(8).execute([&] { in_eight = membrane_fill(side, side, 3, p.pixels, p.hole); });
        EXPECT_TRUE(inpaint_test::same_bits(in_one, out));
        EXPECT_TRUE(inpaint_test::same_bits(in_eight, out));
    }
}

}  // namespace
