// Alignment of frames made from the real photo by known motions (tests/py/align_ref.py: a
// shift, a small turn with scale, a mild homography, each also 2 EV brighter and clipped like
// a bracket), as the HDR merge aligns them, next to OpenCV's ORB and findHomography on the
// same pairs.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "tools.h"
#include "zorva/merge/align.h"
#include "zorva/merge/features.h"

namespace merge_align_photo {
namespace {

namespace al = zorva::merge::align;
namespace ft = zorva::merge::features;
using al::Homography;

// The mean distance between where the two maps put the frame's corners.
double corner_error(const Homography& got, const Homography& truth, double w, double h) {
    double sum = 0;
    for (const auto& [x, y] : std::array<std::pair<double, double>, 4>{{{0, 0}, {w, 0}, {w, h}, {0, h}}}) {
        const auto p = got.apply(x, y), q = truth.apply(x, y);
        sum += std::hypot(p.x - q.x, p.y - q.y);
    }
    return std::isfinite(sum) ? sum / 4 : INFINITY;
}

TEST(AlignPhoto, KnownMotionsNextToOpenCv) {
    zorva_test::TempDir dir;
    std::string out;
    ASSERT_TRUE(merge_test::run_python("align_ref.py", zorva_test::shell_quote(dir.path()), out));
    const auto lines = merge_test::words_of(out);
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines[0][0], "size");
    const std::size_t w = std::stoul(lines[0].at(1)), h = std::stoul(lines[0].at(2));
    const double fw = static_cast<double>(w), fh = static_cast<double>(h);

    // As the HDR merge does: gains that bring each frame's median luma to 0.18.
    const auto reference = merge_test::read_rgb((dir / "reference.f32").string(), w, h);
    const float l_ref = al::median_luma(reference, 1.0f);
    const float gain = 0.18f / std::max(l_ref, 1e-6f);
    const auto ref_work = al::work_image(reference, 1200, gain);
    const auto ref_features = ft::detect(ref_work.image, 1500);
    ASSERT_EQ(ref_features.size(), 1500u);

    std::size_t cases = 0;
    for (const auto& words : lines) {
        if (words[0] != "case") continue;
        const std::string name = words.at(1), motion = words.at(2);
        SCOPED_TRACE(name);
        const Homography truth{merge_test::matrix_of(words, 3)};
        const double theirs = std::stod(words.at(12));
        const auto frame = merge_test::read_rgb((dir / name).string() + ".f32", w, h);
        const float a = l_ref / std::max(al::median_luma(frame, 1.0f), 1e-6f);
        const auto work = al::work_image(frame, 1200, gain * a);
        const auto got = al::align_pair(ref_features, ft::detect(work.image, 1500), w, h, 1 + cases, work.scale);
        const double ours = corner_error(got.transform, truth, fw, fh);
        std::printf("  %-15s %-11s %4llu inliers, rms %.3f px; corner error: ours %.3f px, OpenCV ORB %.3f px\n",
                    name.c_str(), std::string(got.model).c_str(), static_cast<unsigned long long>(got.inliers), got.rms, ours,
                    theirs);
        ::testing::Test::RecordProperty(name, std::string(got.model) + ", ours " + std::to_string(ours) + " px, OpenCV " +
                                                  std::to_string(theirs) + " px");
        if (motion == "shift") {
            EXPECT_EQ(got.model, "translation");
            EXPECT_LT(ours, 0.5);
        } else {
            EXPECT_NE(got.model, "translation");
            EXPECT_LT(ours, 1.0);
        }
        EXPECT_LE(ours, theirs);
        ++cases;
    }
    EXPECT_EQ(cases, 6u);
}

}  // namespace
}  // namespace merge_align_photo
