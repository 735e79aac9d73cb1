// Registration of panorama frames of the real photo (tests/py/pano_frames.py): four frames of
// a distant scene in a 2 x 2 grid with known rotations and one frame of noise that overlaps
// none, next to OpenCV's detail pipeline on the same frames; the refusal, the cancels and the
// same bits on any number of threads.

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "pano_tools.h"
#include "tools.h"
#include "zorva/merge/pano/register.h"

namespace merge_pano_photo {
namespace {

using namespace pano_test;
namespace zm = zorva::merge;

constexpr std::size_t LONE = 2;

struct Scene {
    std::vector<zm::Frame> frames;
    std::map<std::size_t, Camera> truth;
    std::map<std::size_t, Mat3> opencv;  // rays of frame pixels
    std::size_t width = 0, height = 0;
};

// Made once for the whole suite.
const Scene& scene() {
    static const Scene made = [] {
        Scene s;
        static zorva_test::TempDir dir;
        std::string out;
        if (!merge_test::run_python("pano_frames.py", zorva_test::shell_quote(dir.path()), out)) return s;
        for (const auto& w : merge_test::words_of(out)) {
            if (w[0] == "size") {
                s.width = std::stoul(w.at(1));
                s.height = std::stoul(w.at(2));
            } else if (w[0] == "truth") {
                const auto r = merge_test::matrix_of(w, 3);
                Camera c{std::stod(w.at(2)), {}, s.width / 2.0, s.height / 2.0};
                for (std::size_t k = 0; k < 9; ++k) c.rotation[k / 3][k % 3] = r[k];
                s.truth[std::stoul(w.at(1))] = c;
            } else if (w[0] == "opencv") {
                const auto r = merge_test::matrix_of(w, 2);
                Mat3 m{};
                for (std::size_t k = 0; k < 9; ++k) m[k / 3][k % 3] = r[k];
                s.opencv[std::stoul(w.at(1))] = m;
            }
        }
        for (std::size_t k = 0; k < 5; ++k) {
            zm::Frame f;
            f.image = merge_test::read_rgb((dir / ("frame-" + std::to_string(k) + ".f32")).string(), s.width, s.height);
            s.frames.push_back(std::move(f));
        }
        return s;
    }();
    return made;
}

Mat3 inverse3(const Mat3& m) {
    const auto h = homography_of(m).inverse();
    Mat3 out{};
    for (std::size_t k = 0; k < 9; ++k) out[k / 3][k % 3] = h->m[k];
    return out;
}

// The mean distance, over a grid of frame a's points that the true map puts inside frame
// b, between where `got` and the truth put them.
struct GridError {
    double sum = 0;
    std::size_t points = 0;
    double mean() const { return points ? sum / static_cast<double>(points) : INFINITY; }
};
void add_grid(const Homography& got, const Homography& truth, double w, double h, GridError& e) {
    for (int gy = 0; gy <= 15; ++gy)
        for (int gx = 0; gx <= 20; ++gx) {
            const double x = w * gx / 20.0, y = h * gy / 15.0;
            const Point t = truth.apply(x, y);
            if (t.x < 0 || t.y < 0 || t.x > w || t.y > h) continue;
            const Point g = got.apply(x, y);
            e.sum += std::hypot(g.x - t.x, g.y - t.y);
            ++e.points;
        }
}

TEST(PanoPhoto, RegistersTheGridNextToOpenCv) {
    const Scene& s = scene();
    ASSERT_EQ(s.frames.size(), 5u);
    ASSERT_EQ(s.truth.size(), 4u);
    std::vector<std::pair<float, std::string>> stages;
    const auto got = zm::pano::register_frames(s.frames, [&](float fraction, std::string_view stage) {
        stages.emplace_back(fraction, std::string(stage));
        return true;
    });
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(stages, (std::vector<std::pair<float, std::string>>{{0.2f, "Matching"}, {0.3f, "Aligning"}, {0.35f, "Aligning"}}));
    ASSERT_EQ(got->cameras.size(), 5u);
    EXPECT_FALSE(got->cameras[LONE]) << "the frame of noise overlaps none";
    for (const auto& [k, c] : s.truth) ASSERT_TRUE(got->cameras[k]) << k;

    GridError ours, theirs;
    const double w = static_cast<double>(s.width), h = static_cast<double>(s.height);
    for (const auto& [a, ta] : s.truth)
        for (const auto& [b, tb] : s.truth) {
            if (b <= a) continue;
            const Homography truth = between(ta, tb);
            add_grid(between(*got->cameras[a], *got->cameras[b]), truth, w, h, ours);
            if (s.opencv.contains(a) && s.opencv.contains(b))
                add_grid(homography_of(mul(inverse3(s.opencv.at(b)), s.opencv.at(a))), truth, w, h, theirs);
        }
    std::printf("  pair maps over a grid (%zu points): ours %.4f px, OpenCV's detail pipeline %.4f px; rms %.3f px\n",
                ours.points, ours.mean(), theirs.mean(), got->rms_px);
    for (const auto& [k, c] : s.truth) std::printf("  frame %zu: focal %.2f px (true %.0f)\n", k, got->cameras[k]->focal, c.focal);
    EXPECT_EQ(s.opencv.size(), 4u) << "OpenCV places the four frames of the photo";
    EXPECT_LT(ours.mean(), 0.5);
    EXPECT_LE(ours.mean(), theirs.mean());
    // Level: the grid's mean view has no roll, so the cameras' y axes stay in the vertical
    // plane they share with the world's y axis.
    for (const auto& [k, c] : s.truth) EXPECT_NEAR(got->cameras[k]->rotation[0][1], 0.0, 2e-3) << k;
}

TEST(PanoPhoto, TwoDisjointFramesAreRefused) {
    const Scene& s = scene();
    ASSERT_EQ(s.frames.size(), 5u);
    std::vector<zm::Frame> two;
    for (const std::size_t k : {std::size_t{0}, LONE}) {
        zm::Frame f;
        f.image = s.frames[k].image;
        two.push_back(std::move(f));
    }
    const auto got = zm::pano::register_frames(two, {});
    ASSERT_FALSE(got);
    EXPECT_TRUE(std::holds_alternative<zm::MergeError::Stitch>(got.error().value()));
    EXPECT_EQ(got.error().message(), "the photos don't overlap enough to be stitched");
}

TEST(PanoPhoto, CancelAtEachProgressCall) {
    const Scene& s = scene();
    ASSERT_EQ(s.frames.size(), 5u);
    for (int stop_at = 0; stop_at < 3; ++stop_at) {
        SCOPED_TRACE(stop_at);
        int calls = 0;
        const auto got = zm::pano::register_frames(s.frames, [&](float, std::string_view) { return calls++ < stop_at; });
        ASSERT_FALSE(got);
        EXPECT_TRUE(std::holds_alternative<zm::MergeError::Cancelled>(got.error().value()));
        EXPECT_EQ(calls, stop_at + 1) << "nothing is reported after the refusal";
    }
}

TEST(PanoPhoto, SameBitsTwiceAndOnAnyNumberOfThreads) {
    const Scene& s = scene();
    ASSERT_EQ(s.frames.size(), 5u);
    std::vector<zm::pano::Registration> runs;
    for (const int threads : {8, 8, 1}) {
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        auto got = zm::pano::register_frames(s.frames, {});
        ASSERT_TRUE(got);
        runs.push_back(std::move(*got));
    }
    for (std::size_t k = 1; k < runs.size(); ++k) {
        EXPECT_EQ(runs[k].cameras, runs[0].cameras);
        EXPECT_EQ(runs[k].rms_px, runs[0].rms_px);
    }
}

// Each frame is brought to the same median brightness before its features are found: a frame
// two stops darker and one a stop brighter (by exact powers of two, clip levels with them)
// give the same cameras, bit for bit.
TEST(PanoPhoto, ExposureDoesNotMoveTheCameras) {
    const Scene& s = scene();
    ASSERT_EQ(s.frames.size(), 5u);
    std::vector<zm::Frame> scaled;
    for (std::size_t k = 0; k < s.frames.size(); ++k) {
        zm::Frame f;
        f.image = s.frames[k].image;
        const float by = k == 1 ? 0.25f : k == 3 ? 2.0f : 1.0f;
        f.clip = s.frames[k].clip * by;
        for (auto& p : f.image.pixels()) p = {p.r * by, p.g * by, p.b * by};
        scaled.push_back(std::move(f));
    }
    const auto plain = zm::pano::register_frames(s.frames, {});
    const auto got = zm::pano::register_frames(scaled, {});
    ASSERT_TRUE(plain && got);
    EXPECT_EQ(got->cameras, plain->cameras);
}

}  // namespace
}  // namespace merge_pano_photo
