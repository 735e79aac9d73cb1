// Exposure gains on real photos (tests/py/pano_scene.py): overlapping crops of linear
// flower.png scaled by known factors, with and without the exposure data that would give the
// right start, clipped at 1 where the scaling pushes them over; and views of the HDR room,
// never clipped. The solved gains undo the factors.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tools.h"
#include "zorva/merge/pano/tile.h"

namespace {

namespace zmp = zorva::merge::pano;
using zorva::merge::frame::Frame;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

// Columns [x, x + w) of the picture times `factor`, clipped at `clip`, as a tile at (x, 0).
zmp::Tile crop(const RgbImage& picture, std::size_t x, std::size_t w, float factor, float clip) {
    zmp::Tile t;
    t.x = x;
    t.width = w;
    t.height = picture.height();
    t.pixels.resize(3 * w * t.height);
    t.weights.assign(w * t.height, 1.0f);
    for (std::size_t r = 0; r < t.height; ++r)
        for (std::size_t c = 0; c < w; ++c) {
            const auto p = picture.row(r)[x + c];
            t.put(r * w + c, {std::min(p.r * factor, clip), std::min(p.g * factor, clip), std::min(p.b * factor, clip)});
        }
    return t;
}

class PanoGainsPhoto : public ::testing::Test {
protected:
    void SetUp() override {
        std::string out;
        ASSERT_TRUE(merge_test::run_python("pano_scene.py", "scene " + zorva_test::shell_quote(dir.path()), out));
        for (const auto& w : merge_test::words_of(out)) {
            auto image = merge_test::read_rgb((dir.path() / (w[0] + ".f32")).string(), std::stoul(w[1]), std::stoul(w[2]));
            (w[0] == "flower" ? flower : room) = std::move(image);
        }
        ASSERT_FALSE(flower.empty());
        ASSERT_FALSE(room.empty());
    }

    // The solved gains relative to frame 0's, for crops of `picture` scaled by `factors`.
    static std::vector<double> ratios(const RgbImage& picture, const std::vector<std::size_t>& starts, std::size_t w,
                                      const std::vector<float>& factors, float clip, bool exposures) {
        std::vector<std::optional<zmp::Tile>> tiles;
        std::vector<Frame> frames(factors.size());
        std::vector<double> gains;
        for (std::size_t k = 0; k < factors.size(); ++k) {
            tiles.push_back(crop(picture, starts[k], w, factors[k], clip));
            frames[k].clip = clip;
            // An exposure that makes a frame `factor` times brighter is log2(factor) more.
            gains.push_back(exposures ? static_cast<double>(factors[0]) / factors[k] : 1.0);
        }
        zmp::compensate_gains(tiles, gains, frames);
        std::vector<double> out;
        for (const double g : gains) out.push_back(g / gains[0]);
        return out;
    }

    zorva_test::TempDir dir;
    RgbImage flower, room;
};

TEST_F(PanoGainsPhoto, KnownFactorsAreUndone) {
    const std::vector<float> factors{1.0f, 1.4f, 0.8f};
    const std::vector<std::size_t> starts{0, 640, 1280};
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        float clip;
        bool exposures;
        double tolerance;
    } cases[] = {
        {"without_exposures", inf, false, 0.02},
        {"with_exposures", inf, true, 0.005},
        {"clipped_without_exposures", 1.0f, false, 0.02},
        {"clipped_with_exposures", 1.0f, true, 0.005},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = ratios(flower, starts, 980, factors, c.clip, c.exposures);
        for (std::size_t k = 1; k < factors.size(); ++k) {
            const double truth = static_cast<double>(factors[0]) / factors[k];
            EXPECT_NEAR(r[k] / truth, 1.0, c.tolerance) << "frame " << k << ": " << r[k] << " against " << truth;
        }
    }
    // Clipping that is not left out would drag the bright frame's gain: with the clip level
    // taken as +∞ the clipped crops' ratios are measurably off.
    std::vector<std::optional<zmp::Tile>> tiles;
    std::vector<Frame> frames(3);
    std::vector<double> gains(3, 1.0);
    for (std::size_t k = 0; k < 3; ++k) {
        tiles.push_back(crop(flower, starts[k], 980, factors[k], 1.0f));
        frames[k].clip = inf;
    }
    zmp::compensate_gains(tiles, gains, frames);
    const auto clipped = ratios(flower, starts, 980, factors, 1.0f, false);
    EXPECT_GT(std::abs(gains[1] / gains[0] * 1.4 - 1), std::abs(clipped[1] * 1.4 - 1));
}

TEST_F(PanoGainsPhoto, HdrViewsAreNeverClipped) {
    // The room's scene-linear values run well above 1; as frames made of HDR merges their
    // clip level is +∞ and every overlap sample counts.
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> factors{1.0f, 1.4f, 0.8f};
    std::size_t above_one = 0;
    for (const auto& p : room.pixels()) above_one += std::max({p.r, p.g, p.b}) > 1.0f;
    EXPECT_GT(above_one, room.pixels().size() / 100);
    for (const bool exposures : {false, true}) {
        SCOPED_TRACE(exposures);
        const auto r = ratios(room, {0, 180, 360}, 316, factors, inf, exposures);
        for (std::size_t k = 1; k < factors.size(); ++k) {
            const double truth = static_cast<double>(factors[0]) / factors[k];
            EXPECT_NEAR(r[k] / truth, 1.0, exposures ? 0.005 : 0.02) << "frame " << k;
        }
    }
}

}  // namespace
