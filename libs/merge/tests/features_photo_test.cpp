// Corners of the real photo (made linear by tests/py/features_ref.py): the share found again
// after a known integer shift and after a mild homography, next to OpenCV's Harris corners
// (goodFeaturesToTrack) on the same images, and the normalisation of every descriptor.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "tools.h"
#include "zorva/merge/align.h"
#include "zorva/merge/features.h"

namespace merge_features_photo {
namespace {

namespace ft = zorva::merge::features;
using zorva::geom::homography::Homography;

// Beyond the 22-pixel margin of the corner search, as the reference script counts.
constexpr double INSET = 32;

// The share of `a`'s keypoints, mapped by m at least INSET inside the image, that have one of
// `b`'s within 1.5 px.
double repeatability(const ft::Features& a, const ft::Features& b, const Homography& m, double w, double h) {
    std::size_t considered = 0, found = 0;
    for (const auto& k : a.keypoints) {
        const auto q = m.apply(k.x, k.y);
        if (q.x < INSET || q.x > w - INSET || q.y < INSET || q.y > h - INSET) continue;
        ++considered;
        for (const auto& o : b.keypoints) {
            if (std::hypot(q.x - o.x, q.y - o.y) <= 1.5) {
                ++found;
                break;
            }
        }
    }
    return considered == 0 ? 0.0 : static_cast<double>(found) / static_cast<double>(considered);
}

TEST(FeaturesPhoto, RepeatabilityNextToOpenCv) {
    zorva_test::TempDir dir;
    std::string out;
    ASSERT_TRUE(merge_test::run_python("features_ref.py", zorva_test::shell_quote(dir.path()), out));
    std::size_t w = 0, h = 0;
    std::map<std::string, Homography> motion;
    std::map<std::string, double> opencv;
    for (const auto& words : merge_test::words_of(out)) {
        if (words[0] == "size") w = std::stoul(words.at(1)), h = std::stoul(words.at(2));
        if (words[0] == "motion") motion[words.at(1)] = Homography{merge_test::matrix_of(words, 2)};
        if (words[0] == "opencv") opencv[words.at(1)] = std::stod(words.at(2));
    }
    ASSERT_GT(w, 0u);
    auto features_of = [&](const char* name) {
        const auto work = zorva::merge::align::work_image(merge_test::read_rgb((dir / name).string() + ".f32", w, h), 1200, 1.0f);
        EXPECT_EQ(work.scale, 1.0);
        return ft::detect(work.image, 1500);
    };
    const auto base = features_of("base");
    ASSERT_EQ(base.size(), 1500u);
    for (const auto& d : base.descriptors) ASSERT_TRUE(merge_test::normalised(d));
    for (const char* name : {"shifted", "warped"}) {
        SCOPED_TRACE(name);
        const auto other = features_of(name);
        const double ours = repeatability(base, other, motion.at(name), static_cast<double>(w), static_cast<double>(h));
        const double theirs = opencv.at(name);
        std::printf("  %-8s repeatability: ours %.3f, OpenCV goodFeaturesToTrack %.3f\n", name, ours, theirs);
        ::testing::Test::RecordProperty(std::string(name) + "_repeatability",
                                        std::to_string(ours) + " (OpenCV " + std::to_string(theirs) + ")");
        // Ours keep 1,500 of some 12,000 corners by their distance to stronger ones, and what
        // a shift brings in at the borders changes some of those picks: near OpenCV's, not equal.
        EXPECT_GE(ours, 0.8 * theirs);
        // Every descriptor has zero mean and unit population variance.
        for (const auto& d : other.descriptors) ASSERT_TRUE(merge_test::normalised(d));
    }
}

}  // namespace
}  // namespace merge_features_photo
