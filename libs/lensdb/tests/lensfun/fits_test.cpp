// Our fitted lens models against lensfun's own modifier over Debian's lens database: at
// calibrated settings, where lensfun's interpolation and ours agree, the source positions of
// a 17 × 17 grid of corrected pixels (distortion, then TCA per channel) and the vignetting
// gain there.
//
// Lensfun puts pixel i at coordinate i and scales its radii by the span between the outer
// pixel centres, (W − 1) × (H − 1); the pipeline puts pixel i's centre at i + 0.5 and scales
// by the image's edges, W × H. So our W × H frame is compared with lensfun's modifier for
// (W + 1) × (H + 1) pixels, which has the same geometry, at the points i + 0.5.

#include <gtest/gtest.h>
#include <lensfun.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lensfun_data.h"
#include "zorva/lensdb/lensdb.h"
#include "zorva/pipeline/optics/lens.h"

namespace {

using zorva::lensdb::LensDb;
using zorva::lensdb::Profile;
using zorva::lensdb::Shot;
namespace optics = zorva::pipeline::optics;

struct Frame {
    int width;
    int height;
    double crop;
};
constexpr Frame FRAMES[] = {{6000, 4000, 1.0}, {6000, 4000, 1.5}, {4000, 6000, 1.0}, {4000, 6000, 1.5}};
constexpr int GRID = 17;

struct Pair {
    const Profile* ours;
    const lfLens* theirs;
    std::string file;
};

// A multi-language string begins with its untranslated text, here trimmed as we trim it.
std::string untranslated(const char* s) {
    std::string t = s ? s : "";
    t.erase(0, t.find_first_not_of(" \t\n"));
    t.erase(t.find_last_not_of(" \t\n") + 1);
    return t;
}

// Both readings of every file, our profiles paired with lensfun's lenses by maker, model and
// crop factor.
class Lensfun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const auto& path : zorva_test::lensfun_files()) {
            auto db = LensDb::parse(zorva_test::slurp(path));
            ASSERT_TRUE(db) << path << ": " << db.error().message();
            ours_.push_back(std::make_unique<LensDb>(std::move(*db)));
            auto theirs = std::make_unique<lfDatabase>();
            ASSERT_EQ(theirs->Load(path.c_str()), LF_NO_ERROR) << path;
            for (const Profile& p : ours_.back()->lenses) {
                const lfLens* const* lenses = theirs->GetLenses();
                for (int i = 0; lenses && lenses[i]; ++i) {
                    const lfLens* l = lenses[i];
                    if (p.maker == untranslated(l->Maker) && std::ranges::count(p.models, untranslated(l->Model)) &&
                        static_cast<float>(p.crop_factor) == l->CropFactor)
                        pairs_.push_back({&p, l, path.filename().string()});
                }
            }
            theirs_.push_back(std::move(theirs));
        }
    }
    static void TearDownTestSuite() {
        pairs_.clear();
        theirs_.clear();
        ours_.clear();
    }

    static inline std::vector<std::unique_ptr<LensDb>> ours_;
    static inline std::vector<std::unique_ptr<lfDatabase>> theirs_;
    static inline std::vector<Pair> pairs_;
};

// The centre of grid pixel k along a side of `size` pixels.
double grid_point(int k, int size) { return std::lround(k * (size - 1) / double(GRID - 1)) + 0.5; }

std::string describe(const Pair& p, double focal, const Frame& f) {
    char frame[96];
    std::snprintf(frame, sizeof frame, " at %g mm, %dx%d, crop %g", focal, f.width, f.height, f.crop);
    return p.file + ": " + p.ours->maker + " " + p.ours->models.front() + frame;
}

// Where two entries share a focal length, lensfun and we take different ones.
template <class Entries>
bool calibrated_once(const Entries& entries, double focal) {
    return std::ranges::count(entries, focal, &Entries::value_type::focal) == 1;
}

// Lensfun cannot interpolate between entries of different models: it warns and mixes them.
bool mixes_models(const Profile& p) {
    for (std::size_t i = 1; i < p.distortion.size(); ++i)
        if (p.distortion[i].model.model.index() != p.distortion[0].model.model.index()) return true;
    for (std::size_t i = 1; i < p.tca.size(); ++i)
        if (p.tca[i].model.model.index() != p.tca[0].model.model.index()) return true;
    return false;
}

// The fit's largest error at its samples, in pixels of the frame.
double residual_px(const Profile& p, std::size_t ch, double focal, const Frame& f) {
    const double to_x = p.crop_factor / f.crop * std::sqrt(p.aspect * p.aspect + 1.0);
    const auto fit = zorva::lensdb::model::fit_even4([&](double r) {
        const double d = p.distortion_ratio(focal, r * to_x);
        return d * p.tca_ratio(ch, focal, r * to_x * d);
    });
    return fit ? fit->residual * std::hypot(f.width, f.height) / 2.0 : NAN;
}

TEST_F(Lensfun, EveryProfileHasItsLens) {
    std::size_t profiles = 0;
    for (const auto& db : ours_) profiles += db->lenses.size();
    EXPECT_GT(profiles, 1100u);
    for (const auto& db : ours_) {
        for (const Profile& p : db->lenses) {
            // Lensfun keeps one lens of a name: a later copy without calibration data replaced this one.
            const bool replaced = p.models.front() == "smc Pentax-DA 55-300mm f/4-5.8 ED" && p.crop_factor == 1.53;
            EXPECT_EQ(std::ranges::count(pairs_, &p, &Pair::ours), replaced ? 0 : 1)
                << p.maker << " " << p.models.front() << ", crop " << p.crop_factor;
        }
    }
}

TEST_F(Lensfun, WarpSourcePositions) {
    std::size_t compared = 0, unfitted = 0, failures = 0;
    for (const Pair& pair : pairs_) {
        const Profile& p = *pair.ours;
        const bool distorts = p.rectilinear && !p.distortion.empty();
        if ((!distorts && p.tca.empty()) || mixes_models(p)) continue;
        // Focal lengths calibrated for every model in use.
        std::set<double> focals;
        for (const auto& e : p.tca)
            if (calibrated_once(p.tca, e.focal) && (!distorts || calibrated_once(p.distortion, e.focal))) focals.insert(e.focal);
        for (const auto& e : p.distortion)
            if (distorts && calibrated_once(p.distortion, e.focal) && p.tca.empty()) focals.insert(e.focal);
        const int flags = (distorts ? LF_MODIFY_DISTORTION : 0) | (p.tca.empty() ? 0 : LF_MODIFY_TCA);
        for (double focal : focals) {
            for (const Frame& f : FRAMES) {
                const Shot shot{.crop_factor = f.crop, .focal_length = focal, .width = double(f.width), .height = double(f.height)};
                const auto lens = p.correction(shot);
                if (!lens || !lens->warp) {
                    ++unfitted;
                    continue;
                }
                lfModifier mod(pair.theirs, static_cast<float>(f.crop), f.width + 1, f.height + 1);
                ASSERT_EQ(mod.Initialize(pair.theirs, LF_PF_F32, static_cast<float>(focal), 8.0f, 1000.0f, 1.0f,
                                         pair.theirs->Type, flags, false),
                          flags)
                    << describe(pair, focal, f);
                ++compared;
                double tolerance[3];
                for (std::size_t ch = 0; ch < 3; ++ch) tolerance[ch] = residual_px(p, ch, focal, f) + 0.1;
                double worst = 0, allowed = 0;
                std::size_t worst_ch = 0;
                for (int gy = 0; gy < GRID; ++gy) {
                    for (int gx = 0; gx < GRID; ++gx) {
                        const double x = grid_point(gx, f.width), y = grid_point(gy, f.height);
                        float theirs[6];
                        mod.ApplySubpixelGeometryDistortion(float(x), float(y), 1, 1, theirs);
                        for (std::size_t ch = 0; ch < 3; ++ch) {
                            const auto s = optics::embedded_warp_real(*lens->warp, ch, x, y, f.width, f.height);
                            const double miss = std::hypot(s.x - theirs[2 * ch], s.y - theirs[2 * ch + 1]);
                            if (!(miss - tolerance[ch] <= worst - allowed)) worst = miss, allowed = tolerance[ch], worst_ch = ch;
                        }
                    }
                }
                if (!(worst <= allowed) && ++failures <= 10)
                    ADD_FAILURE() << describe(pair, focal, f) << ": channel " << worst_ch << " off by " << worst
                                  << " px, more than its fit's residual + 0.1 px, " << allowed;
            }
        }
    }
    std::printf("warps compared: %zu, not fitted: %zu, beyond tolerance: %zu\n", compared, unfitted, failures);
    EXPECT_EQ(failures, 0u);
    EXPECT_GT(compared, 10'000u);
}

TEST_F(Lensfun, VignettingGain) {
    std::size_t compared = 0, unfitted = 0, failures = 0;
    for (const Pair& pair : pairs_) {
        const Profile& p = *pair.ours;
        for (const auto& v : p.vignetting) {
            for (const Frame& f : FRAMES) {
                const Shot shot{.aperture = v.aperture,
                                .distance = v.distance,
                                .crop_factor = f.crop,
                                .focal_length = v.focal,
                                .width = double(f.width),
                                .height = double(f.height)};
                const auto lens = p.correction(shot);
                if (!lens || !lens->vignette) {
                    ++unfitted;
                    continue;
                }
                lfModifier mod(pair.theirs, static_cast<float>(f.crop), f.width + 1, f.height + 1);
                ASSERT_EQ(mod.Initialize(pair.theirs, LF_PF_F32, float(v.focal), float(v.aperture), float(v.distance),
                                         1.0f, pair.theirs->Type, LF_MODIFY_VIGNETTING, false),
                          LF_MODIFY_VIGNETTING);
                ++compared;
                double worst = 0;
                for (int gy = 0; gy < GRID; ++gy) {
                    for (int gx = 0; gx < GRID; ++gx) {
                        const double x = grid_point(gx, f.width), y = grid_point(gy, f.height);
                        float rgb[3] = {1, 1, 1};
                        mod.ApplyColorModification(rgb, float(x), float(y), 1, 1, LF_CR_3(RED, GREEN, BLUE), sizeof rgb);
                        const double ours = optics::embedded_vignette_gain(*lens->vignette, x, y, f.width, f.height);
                        worst = std::max(worst, std::abs(ours / rgb[1] - 1.0));
                    }
                }
                if (!(worst <= 0.01) && ++failures <= 10)
                    ADD_FAILURE() << describe(pair, v.focal, f) << ", f/" << v.aperture << " at " << v.distance
                                  << ": gain off by " << worst * 100 << "%";
            }
        }
    }
    std::printf("vignetting compared: %zu, not fitted: %zu, beyond 1%%: %zu\n", compared, unfitted, failures);
    EXPECT_EQ(failures, 0u);
    EXPECT_GT(compared, 10'000u);
}

}  // namespace
