/*
 * Paints eight synthetic eyes onto photos, corrects them with the CPU's redeye::apply and with the
 * device's redeye_k kernel, and compares the two. composite returns both the picture and the eyes'
 * parameters, eye_words packs those parameters for the kernel, and in_reach sorts the pixels into
 * those a correction may touch and those it must leave alone. Values outside must agree exactly,
 * those inside by the fixture's elementwise comparison.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <fmt/format.h>

#include "kernel_fixture.h"
#include "zorva/pipeline/redeye.h"

namespace zorva::gpu::passes {
namespace {

using pipeline::redeye::Catchlight;
using pipeline::redeye::EyeK;
using raster::Rgb;
using raster::RgbImage;
using test::RenderRun;
using test::render_gpu;

// An eye with the colour its pupil is painted in; composite returns only the eye.
struct Drawn {
    EyeK eye;
    Rgb pupil;
};

// Red human pupils and bright pet eyeshine (one with a catchlight) drawn with soft edges onto
// the photo, at `scale` times the eyes' base size.
std::pair<RgbImage, std::vector<EyeK>> composite(RgbImage photo, double scale, unsigned seed) {
    // The draws are taken in a fixed order (cx, cy, r, darken), so adding one in the loop changes
    // every later eye.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Drawn> drawn;
    const float W = float(photo.width()), H = float(photo.height());
    for (int i = 0; i < 8; ++i) {
        EyeK e;
        // Four columns by two rows of cell centres, each moved by up to 3 pixels. In a 640-pixel
        // photo the columns are 160 apart and a radius stays below 17, so the eyes do not overlap.
        e.cx = (float(i % 4) + 0.5f) * W / 4 + (unit(rng) - 0.5f) * 6;
        e.cy = (float(i / 4) + 0.5f) * H / 2 + (unit(rng) - 0.5f) * 6;
        e.r = float(scale) * (5 + 12 * unit(rng));
        e.darken = unit(rng);
        e.pet = i >= 5;
        if (i == 7) e.catchlight = Catchlight{e.cx - 0.3f * e.r, e.cy - 0.3f * e.r, 0.25f * e.r};
        drawn.push_back({e, e.pet ? Rgb{0.55f, 0.8f, 0.3f} : Rgb{0.45f, 0.04f, 0.035f}});
    }
    for (std::size_t y = 0; y < photo.height(); ++y) {
        for (std::size_t x = 0; x < photo.width(); ++x) {
            Rgb& c = photo(x, y);
            for (const Drawn& d : drawn) {
                // Coverage by distance from the pixel's centre, falling over one pixel at the rim:
                // for a radius of 10 it is 1 up to 9.5, 0.5 at 10 and 0 from 10.5 on.
                const float t = std::clamp(d.eye.r + 0.5f - std::hypot(float(x) + 0.5f - d.eye.cx, float(y) + 0.5f - d.eye.cy),
                                           0.0f, 1.0f);
                c = {c.r + (d.pupil.r - c.r) * t, c.g + (d.pupil.g - c.g) * t, c.b + (d.pupil.b - c.b) * t};
            }
        }
    }
    std::vector<EyeK> eyes;
    for (const Drawn& d : drawn) eyes.push_back(d.eye);
    return {std::move(photo), eyes};
}

// Two leading words, then nine per eye, so eight eyes take 74. An eye without a catchlight still
// fills its last three words, which keeps the stride fixed; the flag before them tells the cases
// apart.
std::vector<std::uint32_t> eye_words(std::uint32_t w, std::span<const EyeK> eyes) {
    std::vector<std::uint32_t> p{w, static_cast<std::uint32_t>(eyes.size())};
    for (const EyeK& e : eyes) {
        const Catchlight c = e.catchlight.value_or(Catchlight{});
        const std::uint32_t words[] = {word(e.cx), word(e.cy), word(e.r),  word(e.darken), e.pet ? 1u : 0u,
                                       e.catchlight ? 1u : 0u, word(c.x), word(c.y), word(c.r)};
        p.insert(p.end(), std::begin(words), std::end(words));
    }
    return p;
}

// Must cover every pixel the correction can change, or changed pixels would fall under the exact
// comparison. A human eye of radius 10 reaches 14.5 pixels and a pet's 13.
bool in_reach(std::span<const EyeK> eyes, std::size_t x, std::size_t y) {
    const float px = float(x) + 0.5f, py = float(y) + 0.5f;
    for (const EyeK& e : eyes) {
        if (std::hypot(px - e.cx, py - e.cy) <= (e.pet ? 1.2f : 1.35f) * e.r + 1) return true;
        if (e.catchlight && std::hypot(px - e.catchlight->x, py - e.catchlight->y) <= e.catchlight->r + 1) return true;
    }
    return false;
}

TEST(GpuRedEyeTest, EqualsTheCpuCorrectionOnComposites) {
    // The eyes grow with the picture, four times in both, so they keep their share of it.
    for (const auto& [w, h, scale] : {std::tuple{640u, 427u, 1.0}, std::tuple{2560u, 1707u, 4.0}}) {
        for (const auto& [name, photo] : test::photos(w, h)) {
            const auto [img, eyes] = composite(photo, scale, 7);
            // apply works in place, so it gets a copy; img is still needed as the device's input
            // and as the "before" picture.
            auto cpu = img;
            pipeline::redeye::apply(cpu, eyes);
            RenderRun run;
            const auto a = test::upload(img);
            const auto dst = render_gpu().buffer(3 * img.pixels().size());
            map(run.cx(), "redeye_k", img.pixels().size(), eye_words(w, eyes), &a, nullptr, nullptr, dst);
            const auto gpu = run.read(dst);
            std::vector<float> gin, cin, gout, cout;
            const auto cf = test::floats(cpu);
            const auto before = test::floats(img);
            std::size_t changed = 0;
            for (std::size_t i = 0; i < img.pixels().size(); ++i) {
                const bool inside = in_reach(eyes, i % w, i / w);
                for (int c = 0; c < 3; ++c) {
                    (inside ? gin : gout).push_back(gpu[3 * i + c]);
                    (inside ? cin : cout).push_back(cf[3 * i + c]);
                    changed += cf[3 * i + c] != before[3 * i + c];
                }
            }
            const auto what = fmt::format("{} {}x{}", name, w, h);
            test::expect_exact(gout, cout, what + " outside");
            test::expect_elementwise(gin, cin, what + " inside");
            // Guards against agreement where neither side corrected anything. It asks for more
            // than 400 changed channel values in total, not 50 for each eye.
            EXPECT_GT(changed, 8 * 50u) << what << ": the pupils were not corrected";
        }
    }
}

}  // namespace
}  // namespace zorva::gpu::passes
