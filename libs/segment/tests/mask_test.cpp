// The network input: the filter taps, the refusals, exact cases, and Pillow's own bilinear
// resize (mode "F", per channel) as a peer.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "python_session.h"
#include "reference_files.h"
#include "shared_tools.h"
#include "zorva/segment/mask.h"

namespace {

using namespace zorva::segment;

TEST(Preprocess, Taps) {
    // Halving: four taps of 1/8, 3/8, 3/8, 1/8 inside, the outside ones dropped at the borders.
    const auto half = mask::weights(8, 4);
    ASSERT_EQ(half.size(), 4u);
    EXPECT_EQ(half[1], (mask::Taps{1, {0.125f, 0.375f, 0.375f, 0.125f}}));
    EXPECT_EQ(half[2], (mask::Taps{3, {0.125f, 0.375f, 0.375f, 0.125f}}));
    EXPECT_EQ(half[0].first, 0u);
    ASSERT_EQ(half[0].weights.size(), 3u);
    EXPECT_FLOAT_EQ(half[0].weights[0], 0.75f / 1.75f);
    EXPECT_FLOAT_EQ(half[0].weights[2], 0.25f / 1.75f);
    EXPECT_EQ(half[3].first, 5u);
    EXPECT_EQ(half[3].weights.size(), 3u);
    // The same length: a single weight 1, or 1 and 0.
    const auto same = mask::weights(5, 5);
    for (std::size_t i = 0; i < same.size(); ++i) {
        EXPECT_EQ(same[i].first, i);
        EXPECT_EQ(same[i].weights, (i < 4 ? std::vector<float>{1, 0} : std::vector<float>{1}));
    }
}

TEST(Preprocess, Refusals) {
    const std::vector<std::uint8_t> twelve(12, 7);
    struct Case {
        const char* what;
        std::size_t bytes;
        std::uint64_t width, height;
        const char* text;
    };
    const Case cases[] = {
        {"one byte short", 11, 2, 2, "SAM 3 model: image buffer of 11 bytes for 2 \u00d7 2"},
        {"no width", 12, 0, 2, "SAM 3 model: image buffer of 12 bytes for 0 \u00d7 2"},
        {"no height", 12, 2, 0, "SAM 3 model: image buffer of 12 bytes for 2 \u00d7 0"},
        {"product overflows", 0, std::uint64_t{1} << 32, std::uint64_t{1} << 32, "SAM 3 model: image too large"},
        {"bytes overflow", 0, std::uint64_t{1} << 63, 1, "SAM 3 model: image too large"},
    };
    for (const Case& c : cases) {
        auto r = mask::preprocess(std::span(twelve).first(c.bytes), c.width, c.height, 4);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().text(), c.text) << c.what;
    }
}

TEST(Preprocess, ExactCases) {
    // The square's own size passes bytes through: 0 → −1, 255 → 1, 128 → 1/255; planes in
    // red, green, blue order; bytes past the image are ignored.
    const std::vector<std::uint8_t> px{0, 255, 128, 128, 0, 255, 255, 128, 0, 1, 2, 3, 99};
    auto same = mask::preprocess(px, 2, 2, 2);
    ASSERT_TRUE(same);
    auto level = [](int v) { return (float(v) / 255.0f - 0.5f) * 2.0f; };
    const float mid = level(128);
    EXPECT_NEAR(mid, 1.0 / 255.0, 1e-7);  // 1/255 less what single-precision steps lose
    EXPECT_EQ(*same, (std::vector<float>{-1, mid, 1, level(1), 1, -1, mid, level(2), mid, 1, -1, level(3)}));
    // One pixel gives three constant planes.
    auto one = mask::preprocess(std::vector<std::uint8_t>{10, 20, 30}, 1, 1, 3);
    ASSERT_TRUE(one);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 9; ++i) EXPECT_EQ((*one)[c * 9 + i], level(10 * (c + 1)));
}

// Pillow's triangle filter computes in double precision, ours in single: equal within one
// 8-bit level, the samples that differ counted.
TEST(Preprocess, BesidePillow) {
    struct Case {
        std::uint64_t width, height;
        std::size_t side;
    };
    for (const Case c : {Case{37, 23, 16}, Case{20, 64, 33}, Case{101, 7, 40}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const zorva_test::TempDir dir;
        std::vector<std::uint8_t> px(c.width * c.height * 3);
        std::uint32_t s = 12345;
        for (auto& b : px) b = std::uint8_t((s = s * 1103515245u + 12345u) >> 24);
        std::ofstream(dir.path() / "rgb.u8", std::ios::binary).write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size()));
        std::string out;
        ASSERT_TRUE(zorva_test::shared_python().run(
            std::string(ZORVA_TEST_DIR) + "/py/pillow_resize.py",
            "'" + dir.path().string() + "' " + std::to_string(c.width) + " " + std::to_string(c.height) + " " +
                std::to_string(c.side),
            out));
        const auto peer = segment_test::read_values<float>(dir.path() / "pillow.f32");
        auto ours = mask::preprocess(px, c.width, c.height, c.side);
        ASSERT_TRUE(ours);
        ASSERT_EQ(ours->size(), peer.size());
        std::size_t differ = 0;
        for (std::size_t i = 0; i < peer.size(); ++i) {
            const float levels = std::abs((*ours)[i] - peer[i]) * 127.5f;
            EXPECT_LE(levels, 1.0001f) << i;
            differ += levels > 0.5f;
        }
        RecordProperty("differing_" + std::to_string(c.width) + "x" + std::to_string(c.height), std::to_string(differ));
        EXPECT_LT(differ, peer.size() / 20) << differ << " of " << peer.size() << " samples differ";
    }
}

}  // namespace
