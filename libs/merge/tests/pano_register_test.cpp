// Registration of frames that cannot be placed: too few or featureless frames give the
// refusal, and a cancel at the first progress report gives the cancelled error.

#include <gtest/gtest.h>

#include "zorva/merge/pano/register.h"

namespace merge_pano_register {
namespace {

namespace zm = zorva::merge;

zm::Frame flat_frame(float level) {
    zm::Frame f;
    // Every pixel has the same value, so the image has no corners or edges from which a feature
    // could be found.
    f.image = zorva::raster::RgbImage(640, 480, std::vector<zorva::raster::Rgb>(640 * 480, zorva::raster::Rgb{level, level, level}));
    return f;
}

TEST(PanoRegister, FramesThatDoNotOverlap) {
    struct Case {
        const char* what;
        std::size_t frames;
    };
    for (const Case c : {Case{"no frames", 0}, Case{"one frame", 1}, Case{"two featureless frames", 2}}) {
        SCOPED_TRACE(c.what);
        std::vector<zm::Frame> frames;
        // The two frames get levels 0.1 and 0.3, so they differ in brightness but still have
        // nothing to match.
        for (std::size_t k = 0; k < c.frames; ++k) frames.push_back(flat_frame(0.1f + 0.2f * static_cast<float>(k)));
        std::vector<std::string> stages;
        const auto got = zm::pano::register_frames(frames, [&](float, std::string_view stage) {
            stages.emplace_back(stage);
            return true;
        });
        ASSERT_FALSE(got);
        ASSERT_TRUE(std::holds_alternative<zm::MergeError::Stitch>(got.error().value()));
        EXPECT_EQ(got.error().message(), "the photos don't overlap enough to be stitched");
        // Matching is reported once even with no frames at all, and the refusal comes before any
        // "Aligning" report.
        EXPECT_EQ(stages, std::vector<std::string>{"Matching"});
    }
}

TEST(PanoRegister, CancelWhileMatching) {
    const std::vector<zm::Frame> frames{flat_frame(0.2f), flat_frame(0.3f)};
    // These flat frames would be refused as not overlapping if the callback returned true. Getting
    // Cancelled rather than Stitch shows that the callback's answer is acted on before that
    // refusal.
    const auto got = zm::pano::register_frames(frames, [](float fraction, std::string_view stage) {
        EXPECT_EQ(fraction, 0.2f);
        EXPECT_EQ(stage, "Matching");
        return false;
    });
    ASSERT_FALSE(got);
    EXPECT_TRUE(std::holds_alternative<zm::MergeError::Cancelled>(got.error().value()));
}

}  // namespace
}  // namespace merge_pano_register
