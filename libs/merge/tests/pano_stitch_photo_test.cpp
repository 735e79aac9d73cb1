// Panoramas of the real photo end to end (tests/py/pano_scene.py): 3 and 5 views of linear
// flower.png as 16-bit linear PNGs, one of them 1.4 times brighter and vignetted, stitched
// spherical, cylindrical and with the projection chosen, beside OpenCV's detail pipeline on
// 8-bit sRGB copies of the same views. The frame corners land within a pixel of where the
// true cameras put them (after the one common turn that neither can know), no worse than
// OpenCV's cameras; the seams stay hidden, measured beside OpenCV's. The stage reports come
// in order, and a cancel at any of them ends the stitch.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>

#include "python_session.h"
#include "tools.h"
#include "zorva/merge/linalg.h"
#include "zorva/merge/pano/stitch.h"
#include "zorva/merge/pano/tile.h"

namespace {

namespace zm = zorva::merge;
namespace zmp = zorva::merge::pano;
using zm::frame::Frame;
using zm::linalg::Mat3;
using zm::linalg::Vec3;

Vec3 unit(const Vec3& v) {
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / n, v[1] / n, v[2] / n};
}

// The rays of the four corners of every frame.
using Rays = std::vector<std::array<Vec3, 4>>;
template <class RayOf>
Rays corner_rays(std::size_t frames, double w, double h, RayOf&& ray_of) {
    Rays out(frames);
    for (std::size_t k = 0; k < frames; ++k) {
        const std::array<std::array<double, 2>, 4> corners{{{0, 0}, {w, 0}, {0, h}, {w, h}}};
        for (std::size_t c = 0; c < 4; ++c) out[k][c] = unit(ray_of(k, corners[c][0], corners[c][1]));
    }
    return out;
}

// The largest angle between matching rays after the rotation that best carries `ours` onto
// `truth` (the orthogonal factor of Σ t oᵀ), times the focal length: pixels.
double corner_error(const Rays& ours, const Rays& truth, double focal) {
    Mat3 m{};
    for (std::size_t k = 0; k < ours.size(); ++k)
        for (std::size_t c = 0; c < 4; ++c)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) m[i][j] += truth[k][c][i] * ours[k][c][j];
    const Mat3 q = zm::linalg::orthonormalize(m);
    double worst = 0;
    for (std::size_t k = 0; k < ours.size(); ++k)
        for (std::size_t c = 0; c < 4; ++c) {
            const auto a = zm::linalg::apply3(q, ours[k][c]);
            const auto& b = truth[k][c];
            const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
            worst = std::max(worst, std::acos(std::clamp(dot, -1.0, 1.0)) * focal);
        }
    return worst;
}

// The seam map the stitcher works from (the frame of highest tent weight per output pixel,
// the lower index on a tie, 255 where none reaches), and the owning frame's own |grad log L|
// there, from its tile.
struct Owners {
    std::vector<std::uint8_t> owner;
    std::vector<float> scene_gradient;
};
Owners owners(const std::vector<Frame>& frames, const zmp::PanoResult& r) {
    const std::size_t w = r.image.width(), h = r.image.height();
    const std::size_t b = std::size_t{1} << zmp::blend_levels(w, h);
    const zmp::Canvas canvas{r.projection, r.focal, r.origin[0], r.origin[1], b, (w + b - 1) / b * b,
                             (h + b - 1) / b * b};
    std::vector<float> best(w * h, 0.0f);
    Owners out{std::vector<std::uint8_t>(w * h, 255), std::vector<float>(w * h, 0.0f)};
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const auto tile = zmp::render_tile(frames[k].image, r.cameras[k], canvas);
        if (!tile) continue;
        const auto log_lum = [&](std::size_t x, std::size_t y) {
            const auto p = tile->at(std::min(y, tile->height - 1) * tile->width + std::min(x, tile->width - 1));
            return std::log(std::max(0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b, 1e-6));
        };
        for (std::size_t y = 0; y < tile->height; ++y)
            for (std::size_t x = 0; x < tile->width; ++x) {
                const std::size_t cx = tile->x + x, cy = tile->y + y;
                if (cx >= w || cy >= h) continue;
                const float v = tile->weights[y * tile->width + x];
                if (v > best[cy * w + cx]) {
                    best[cy * w + cx] = v;
                    out.owner[cy * w + cx] = static_cast<std::uint8_t>(k);
                    const double l = log_lum(x, y);
                    out.scene_gradient[cy * w + cx] =
                        static_cast<float>(std::hypot(log_lum(x + 1, y) - l, log_lum(x, y + 1) - l));
                }
            }
    }
    return out;
}

template <class T>
void write_raw(const std::filesystem::path& path, std::span<const T> values) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size_bytes()));
}

// The scene script's steps of one stitch in one Python: each start of Python with OpenCV cost
// about half a CPU-second. One for each stitch, not for the suite: OpenCV's random state
// carries over between runs in a process, and its stitch of the views must be the one a fresh
// start makes.
struct PanoScene {
    bool operator()(const std::string& args, std::string& out) {
        return python.run(std::string(ZORVA_TEST_DIR) + "/py/pano_scene.py", args, out);
    }
    zorva_test::PythonSession python;
};

class PanoStitchPhoto : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PanoStitchPhoto, AlignedAndSeamlessNextToOpenCv) {
    const std::size_t n = GetParam();
    const zorva_test::TempDir dir;
    const auto q = zorva_test::shell_quote(dir.path());
    PanoScene pano_scene;
    std::string made;
    ASSERT_TRUE(pano_scene("stitch " + q + " " + std::to_string(n), made));
    double w = 0, h = 0;
    std::vector<zmp::camera::Camera> truth(n);
    std::vector<Mat3> opencv(n);
    for (const auto& words : merge_test::words_of(made)) {
        if (words[0] == "size") {
            w = std::stod(words[1]);
            h = std::stod(words[2]);
        }
        if (words[0] == "truth") {
            auto& c = truth.at(std::stoul(words[1]));
            c.focal = std::stod(words[2]);
            const auto r = merge_test::matrix_of(words, 3);
            for (std::size_t k = 0; k < 9; ++k) c.rotation[k / 3][k % 3] = r[k];
            c.cx = w / 2;
            c.cy = h / 2;
        }
        if (words[0] == "opencv") {
            const auto m = merge_test::matrix_of(words, 2);
            for (std::size_t k = 0; k < 9; ++k) opencv.at(std::stoul(words[1]))[k / 3][k % 3] = m[k];
        }
    }
    ASSERT_GT(w, 0);

    // The views as they are, and fitted to half their size for the cancels: a cancel ends the
    // stitch at each report whatever the frames' size, and those at the later reports ran
    // nearly a whole stitch each, most of the suite's time at full size.
    std::vector<Frame> frames, halves;
    for (std::size_t k = 0; k < n; ++k) {
        const auto bytes = zorva_test::read_file(dir.path() / ("view_" + std::to_string(k) + ".png"));
        for (const auto max_side : {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(500)}) {
            auto f = zm::frame::load_frame_with(bytes, max_side, true, {});
            ASSERT_TRUE(f) << f.error().message();
            (max_side ? halves : frames).push_back(std::move(*f));
        }
    }
    ASSERT_EQ(halves.front().image.width(), 500u);
    const auto true_rays = corner_rays(n, w, h, [&](std::size_t k, double x, double y) {
        return zmp::camera::back_project(truth[k], {x, y});
    });
    const auto opencv_rays = corner_rays(n, w, h, [&](std::size_t k, double x, double y) {
        return zm::linalg::apply3(opencv[k], {x, y, 1});
    });

    // The stitch with the projection chosen (the default) also records every report.
    std::map<zmp::Projection, zmp::PanoResult> results;
    std::vector<std::pair<std::string, float>> reports;
    const zmp::StageProgress record = [&](std::string_view stage, float fraction) {
        reports.emplace_back(stage, fraction);
        return true;
    };
    ASSERT_EQ(zmp::PanoOptions{}, zmp::PanoOptions{.projection = zmp::Projection::Auto});
    for (const auto projection : {zmp::Projection::Spherical, zmp::Projection::Cylindrical, zmp::Projection::Auto}) {
        SCOPED_TRACE(zm::name(projection));
        auto r = zmp::stitch(frames, {.projection = projection},
                             projection == zmp::Projection::Auto ? record : zmp::StageProgress{});
        ASSERT_TRUE(r) << r.error().message();
        ASSERT_EQ(r->used.size(), n);
        EXPECT_NE(r->projection, zmp::Projection::Auto);
        if (projection != zmp::Projection::Auto) EXPECT_EQ(r->projection, projection);
        const auto ours = corner_rays(n, w, h, [&](std::size_t k, double x, double y) {
            return zmp::camera::back_project(*r->cameras[k], {x, y});
        });
        const double ours_px = corner_error(ours, true_rays, r->focal);
        const double opencv_px = corner_error(opencv_rays, true_rays, r->focal);
        std::cout << n << " views, " << zm::name(r->projection) << ": corner error ours " << ours_px
                  << " px, OpenCV " << opencv_px << " px; rms " << r->rms_px << " px; gains";
        for (const double g : r->gains) std::cout << " " << g;
        std::cout << "; " << r->image.width() << " x " << r->image.height() << "\n";
        EXPECT_LT(ours_px, 1.0);
        EXPECT_LE(ours_px, opencv_px);
        // The brighter view is toned down against the others.
        EXPECT_LT(r->gains[1], 0.9 * r->gains[0]);
        results.emplace(projection, std::move(*r));
    }

    // Every report in order, and a cancel at each of them.
    std::vector<std::pair<std::string, float>> expected{{"Finding features", 0.01f}, {"Matching", 0.2f},
                                                        {"Aligning", 0.3f},          {"Aligning", 0.35f},
                                                        {"Projecting", 0.45f},       {"Exposure compensation", 0.6f},
                                                        {"Blending", 0.7f}};
    for (std::size_t k = 0; k < n; ++k)
        expected.emplace_back("Blending", static_cast<float>(0.7 + 0.2 * static_cast<double>(k + 1) / static_cast<double>(n)));
    expected.emplace_back("Finishing", 0.92f);
    EXPECT_EQ(reports, expected);
    for (std::size_t stop = 0; stop < expected.size(); ++stop) {
        std::size_t calls = 0;
        const auto r = zmp::stitch(halves, {}, [&](std::string_view, float) { return calls++ != stop; });
        ASSERT_FALSE(r) << stop;
        EXPECT_EQ(r.error().message(), "cancelled") << stop;
        EXPECT_EQ(calls, stop + 1);
    }

    const auto& spherical = results.at(zmp::Projection::Spherical);
    write_raw(dir.path() / "ours.f32", std::span<const zorva::raster::Rgb>(spherical.image.pixels()));
    const auto owned = owners(frames, spherical);
    write_raw(dir.path() / "ours_owner.u8", std::span<const std::uint8_t>(owned.owner));
    write_raw(dir.path() / "ours_scene_grad.f32", std::span<const float>(owned.scene_gradient));
    const auto size = std::to_string(spherical.image.width()) + " " + std::to_string(spherical.image.height());
    std::string scored;
    ASSERT_TRUE(pano_scene("score " + q + " " + size, scored));
    std::map<std::string, std::pair<double, double>> seams;
    for (const auto& words : merge_test::words_of(scored))
        if (words[0] == "seams") seams[words.at(1)] = {std::stod(words.at(2)), std::stod(words.at(3))};
    ASSERT_EQ(seams.size(), 2u) << scored;
    std::cout << n << " views: seam gradient over the whole's ours " << seams["ours"].first << ", OpenCV "
              << seams["opencv"].first << "; over the scene's own at the seam ours " << seams["ours"].second
              << ", OpenCV " << seams["opencv"].second << "\n";
    // As hidden as the blender alone hides a seam on this photo (its own test's bound). Next to
    // OpenCV, whose graph-cut seams run through the smooth parts, the measure is close but not
    // always lower; both figures are printed.
    EXPECT_LE(seams["ours"].first, 1.2);
    EXPECT_LE(seams["ours"].second, 1.2);
    if (const char* look = std::getenv("ZORVA_TEST_SCREENSHOT_DIR")) {
        std::string ignored;
        EXPECT_TRUE(pano_scene(
            "look " + q + " " + zorva_test::shell_quote(std::string(look) + "/" + std::to_string(n)) + " " + size,
            ignored));
    }
}

INSTANTIATE_TEST_SUITE_P(Views, PanoStitchPhoto, ::testing::Values(3, 5));

}  // namespace
