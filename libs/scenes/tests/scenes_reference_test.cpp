// The painters against an independent numpy float32 reference (py/scenes_ref.py).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "python_ref.h"
#include "zorva/scenes/primitives.h"
#include "zorva/scenes/render.h"

using namespace zorva::scenes;

namespace {

// The script runs once, on the first call, and every test of the process reads the same map
// afterwards. If the run fails the map stays empty; nothing is reported here, but each later
// lookup by name then fails.
const std::map<std::string, std::vector<double>>& reference() {
    static const auto ref = [] {
        std::string out;
        std::map<std::string, std::vector<double>> parsed;
        if (zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/scenes_ref.py", "", out)) {
            parsed = zorva_test::parse_named(out);
        }
        return parsed;
    }();
    return ref;
}

std::vector<double> ref_values(const std::string& name) {
    const auto it = reference().find(name);
    if (it == reference().end()) {
        // Records the failure and carries on, because the fatal FAIL can't be used in a function
        // that returns a value. The caller gets an empty vector, so it has to check sizes before
        // it indexes.
        ADD_FAILURE() << "reference values '" << name << "' missing";
        return {};
    }
    return it->second;
}

// Last-bit differences of the float library's exp, sin, cos and pow only.
void expect_close(float got, double want, double rel, const std::string& what) {
    // The absolute part keeps the tolerance from vanishing near zero: with rel = 1e-5 a wanted 0.5
    // allows 7e-6, a wanted 0 still 2e-6.
    EXPECT_NEAR(got, want, 2e-6 + rel * std::fabs(want)) << what;
}

}  // namespace

TEST(ScenesReference, CellHashAndItsMixAreExactOnEveryCellAndSeed) {
    const auto in = ref_values("hash_in");
    const auto hash = ref_values("hash");
    const auto mix = ref_values("mix");
    ASSERT_EQ(in.size(), 3 * hash.size());
    ASSERT_EQ(mix.size(), hash.size());
    for (std::size_t k = 0; k < hash.size(); ++k) {
        // The inputs are triples of seed, i and j. They arrive as doubles, which hold every 32-bit
        // integer exactly, so the casts lose nothing and the comparisons below can demand
        // equality.
        const auto seed = static_cast<std::uint32_t>(in[3 * k]);
        const auto i = static_cast<std::int32_t>(in[3 * k + 1]);
        const auto j = static_cast<std::int32_t>(in[3 * k + 2]);
        const std::string what = "seed " + std::to_string(seed) + " cell " + std::to_string(i) + "," + std::to_string(j);
        EXPECT_EQ(cell_hash(seed, i, j), static_cast<float>(hash[k])) << what;
        EXPECT_EQ(cell_mix(seed, i, j), static_cast<std::uint32_t>(mix[k])) << what;
    }
}

TEST(ScenesReference, NoiseAndFractalSumsFollowTheReference) {
    const auto pts = ref_values("points");
    ASSERT_FALSE(pts.empty());
    // These seeds are part of the reference names, the last one as noise_4294967295, so a seed
    // added here needs its values in the script too.
    for (const std::uint32_t seed : {0u, 11u, 0xFFFFFFFFu}) {
        const std::string s = std::to_string(seed);
        const auto n = ref_values("noise_" + s);
        ASSERT_EQ(n.size() * 2, pts.size());
        for (std::size_t k = 0; k < n.size(); ++k) {
            const auto x = static_cast<float>(pts[2 * k]), y = static_cast<float>(pts[2 * k + 1]);
            const std::string at = " seed " + s + " at " + std::to_string(x) + "," + std::to_string(y);
            expect_close(noise::noise(seed, x, y), n[k], 1e-5, "noise" + at);
            for (const int oct : {2, 4, 6}) {
                expect_close(noise::fbm(seed, x, y, oct), ref_values("fbm" + std::to_string(oct) + "_" + s)[k], 1e-5,
                             "fbm" + std::to_string(oct) + at);
            }
            for (const int oct : {2, 4}) {
                expect_close(noise::ridged(seed, x, y, oct), ref_values("ridged" + std::to_string(oct) + "_" + s)[k], 1e-5,
                             "ridged" + std::to_string(oct) + at);
            }
        }
    }
}

TEST(ScenesReference, SkyByDayAndByNightFollowsTheReference) {
    const Sky day{0.7f, 0.3f, srgb(47, 92, 158), srgb(242, 192, 142), 0.62f, srgb(255, 194, 122), 22.0f, 1.1f, 0.45f,
                  srgb(154, 164, 190), 0.0f};
    const Sky night{-5.0f, 5.0f, srgb(3, 6, 15), srgb(13, 34, 48), 0.64f, {0, 0, 0}, 0.0f, 0.0f, 0.0f, {0, 0, 0}, 1.2f};
    const auto pts = ref_values("sky_points");
    const auto want_day = ref_values("sky_day");
    const auto want_night = ref_values("sky_night");
    // Two coordinates go in and three channels come out for each point: point k = 2 reads pts[4]
    // and pts[5] and is compared with values 6 to 8.
    ASSERT_EQ(want_day.size(), pts.size() / 2 * 3);
    ASSERT_EQ(want_night.size(), want_day.size());
    for (std::size_t k = 0; k < pts.size() / 2; ++k) {
        const auto x = static_cast<float>(pts[2 * k]), y = static_cast<float>(pts[2 * k + 1]);
        Rgb d, n;
        paint::sky(d, 11, day, x, y);
        paint::sky(n, 21, night, x, y);
        const std::string at = " at " + std::to_string(x) + "," + std::to_string(y);
        for (int c = 0; c < 3; ++c) {
            expect_close((&d.r)[c], want_day[3 * k + c], 1e-5, "day" + at);
            expect_close((&n.r)[c], want_night[3 * k + c], 1e-5, "night" + at);
        }
    }
    // A patch where stars fall: every star is where the reference has it.
    const auto stars = ref_values("stars");
    ASSERT_EQ(stars.size(), 200u * 30u * 3u);
    int lit = 0;
    for (int row = 0; row < 30; ++row) {
        for (int col = 0; col < 200; ++col) {
            // Steps of 1 / 900 cover x from 0.5 to about 0.721 and y from 0.1 to about 0.132. The
            // reference must use the same grid, stored row by row with three channels per point.
            const float x = 0.5f + static_cast<float>(col) / 900.0f, y = 0.1f + static_cast<float>(row) / 900.0f;
            Rgb c;
            paint::sky(c, 21, night, x, y);
            const std::size_t k = static_cast<std::size_t>(row * 200 + col) * 3;
            if (c.g > 0.05f) ++lit;
            for (int ch = 0; ch < 3; ++ch) expect_close((&c.r)[ch], stars[k + static_cast<std::size_t>(ch)], 1e-5, "star");
        }
    }
    // Without this check a patch with no stars in either version would match and say nothing about
    // them.
    EXPECT_GT(lit, 5) << "the patch holds stars";
}

TEST(ScenesReference, AWholeMountainLakeSceneFollowsTheReference) {
    const auto want = ref_values("lake");
    // Seed and size must be those of the reference picture. 64 x 43 is 2752 pixels, few enough for
    // four samples each, so averaging and colour conversion are compared as well as the paint.
    const auto img = paint::render_rows(SceneKind::MountainLake, 11, 64, 43, false);
    ASSERT_EQ(want.size(), img.pixel_count() * 3);
    for (std::size_t y = 0; y < 43; ++y) {
        for (std::size_t x = 0; x < 64; ++x) {
            const Rgb p = img(x, y);
            const std::size_t k = (y * 64 + x) * 3;
            const std::string at = "pixel " + std::to_string(x) + "," + std::to_string(y);
            // Ten times the relative tolerance of the single samples: a pixel value of 0.5 may be
            // off by 5.2e-5.
            expect_close(p.r, want[k], 1e-4, at);
            expect_close(p.g, want[k + 1], 1e-4, at);
            expect_close(p.b, want[k + 2], 1e-4, at);
        }
    }
}
