// Clean aperture (with its asymmetric rounding), rotation and mirror on hand-made buffers.
#include "heif_test_util.h"
#include "zorva/heif/orient.h"

namespace zorva::heif::test {
namespace {

using orient::Rect;

TEST(HeifOrient, CropRect) {
    struct Case {
        const char* name;
        std::uint64_t w, h;
        // The eight numbers are four fractions, numerator first: width, height, horizontal offset
        // and vertical offset of the aperture.
        CleanAperture clap;
        // Empty where the aperture has to be refused.
        std::optional<Rect> rect;
    };
    // An edge is half the spare space plus the offset. With half-pixel offsets, a 4 x 4 aperture
    // on 10 x 10 has both edges at 3 + 0.5 = 3.5, which gives column 3 but row 4. Fractional sizes
    // are cut first: 7/2 becomes 3, so the top is (10 - 3) / 2 = 3.5 and takes row 4. An offset of
    // 4 puts the left edge at 7, and 7 + 4 = 11 passes the right edge of 10.
    const Case cases[] = {
        // The top edge midway between rows 0 and 1 takes row 1; the left edge takes the smaller column.
        {"centred, odd margins", 101, 51, {100, 1, 50, 1, 0, 1, 0, 1}, Rect{0, 1, 100, 50}},
        {"centred, wider odd margins", 11, 11, {4, 1, 4, 1, 0, 1, 0, 1}, Rect{3, 4, 4, 4}},
        {"half-pixel offsets", 10, 10, {4, 1, 4, 1, 1, 2, 1, 2}, Rect{3, 4, 4, 4}},
        {"negative half-pixel offsets", 10, 10, {4, 1, 4, 1, -1, 2, -1, 2}, Rect{2, 3, 4, 4}},
        {"fractional size truncates", 10, 10, {9, 2, 7, 2, 0, 1, 0, 1}, Rect{3, 4, 4, 3}},
        {"whole picture", 8, 6, {8, 1, 6, 1, 0, 1, 0, 1}, Rect{0, 0, 8, 6}},
        {"zero width", 10, 10, {0, 1, 4, 1, 0, 1, 0, 1}, std::nullopt},
        {"zero width denominator", 10, 10, {4, 0, 4, 1, 0, 1, 0, 1}, std::nullopt},
        {"zero offset denominator", 10, 10, {4, 1, 4, 1, 0, 0, 0, 1}, std::nullopt},
        {"negative origin", 100, 50, {100, 1, 50, 1, -10, 1, 0, 1}, std::nullopt},
        {"past the right edge", 10, 10, {4, 1, 4, 1, 4, 1, 0, 1}, std::nullopt},
        {"wider than the picture", 10, 10, {11, 1, 4, 1, 0, 1, 0, 1}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto r = orient::crop_rect(c.w, c.h, c.clap);
        if (c.rect) {
            // The assertion leaves the test on failure, so the dereference below is reached only
            // with a value; the remaining cases are then not run.
            ASSERT_TRUE(r.has_value()) << c.name;
            EXPECT_EQ(*r, *c.rect) << c.name;
        } else {
            ASSERT_FALSE(r.has_value()) << c.name;
            // Zero sizes, zero denominators and rectangles outside the picture all share this one
            // error.
            EXPECT_EQ(r.error(), Error::malformed("clap selects an impossible rectangle")) << c.name;
        }
    }
}

TEST(HeifOrient, OddCropFollowsTheTransformsInOrder) {
    const ItemTransform odd = CleanAperture{4, 1, 4, 1, 0, 1, 0, 1};  // on 11 x 12: left 3
    // Comparing with true demands a value as well as the right answer; a plain truth test would
    // not tell a false answer from a true one.
    EXPECT_EQ(orient::odd_crop(11, 12, std::vector<ItemTransform>{odd}), true);
    EXPECT_EQ(orient::odd_crop(12, 12, std::vector<ItemTransform>{odd}), false);
    // A quarter turn first makes the 12 x 11 picture 11 wide.
    EXPECT_EQ(orient::odd_crop(12, 11, std::vector<ItemTransform>{Rotation{1}, odd}), true);
    // A mirror keeps the picture 12 x 11: left is (12 - 4) / 2 = 4 and top is 3.5, taken as 4, so
    // both edges are even.
    EXPECT_EQ(orient::odd_crop(12, 11, std::vector<ItemTransform>{Mirror{1}, odd}), false);
    // A 4 x 4 aperture cannot fit into 3 x 3, so there is no answer at all rather than false.
    EXPECT_FALSE(orient::odd_crop(3, 3, std::vector<ItemTransform>{odd}).has_value());
}

// The sample at (x, y) is 4y + x, so each value in a result tells where it came from.
orient::Buffer four_by_two() { return orient::Buffer{{0, 1, 2, 3, 4, 5, 6, 7}, 4, 2, 1}; }

TEST(HeifOrient, RotationAndMirror) {
    struct Case {
        const char* name;
        std::vector<ItemTransform> t;
        std::uint64_t w, h;
        std::vector<std::uint16_t> samples;
    };
    // After irot 1 the output pixel (x, y) is the input pixel (3 - y, x): (1, 0) takes (3, 1),
    // which holds 7. The last case depends on list order, since mirroring before turning would
    // start 0, 4, 1, 5.
    const Case cases[] = {
        {"irot 0", {Rotation{0}}, 4, 2, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"irot 1: old top-right at top-left", {Rotation{1}}, 2, 4, {3, 7, 2, 6, 1, 5, 0, 4}},
        {"irot 2", {Rotation{2}}, 4, 2, {7, 6, 5, 4, 3, 2, 1, 0}},
        {"irot 3: old bottom-left at top-left", {Rotation{3}}, 2, 4, {4, 0, 5, 1, 6, 2, 7, 3}},
        {"imir 0: rows exchanged", {Mirror{0}}, 4, 2, {4, 5, 6, 7, 0, 1, 2, 3}},
        {"imir 1: columns exchanged", {Mirror{1}}, 4, 2, {3, 2, 1, 0, 7, 6, 5, 4}},
        // A 2 x 1 aperture: left 1, top 1 on the 4 x 2 picture, then turned.
        {"clap then irot", {CleanAperture{2, 1, 1, 1, 0, 1, 0, 1}, Rotation{1}}, 1, 2, {6, 5}},
        // Turned first, the same aperture takes row 2 of the 2 x 4 picture.
        {"irot then clap", {Rotation{1}, CleanAperture{2, 1, 1, 1, 0, 1, 0, 1}}, 2, 1, {1, 5}},
        {"irot 1 then imir 1", {Rotation{1}, Mirror{1}}, 2, 4, {7, 3, 6, 2, 5, 1, 4, 0}},
    };
    for (const auto& c : cases) {
        const auto r = orient::apply(four_by_two(), c.t);
        ASSERT_TRUE(r.has_value()) << c.name;
        EXPECT_EQ(r->width, c.w) << c.name;
        // The size is checked apart from the samples because the same eight values could describe
        // 4 x 2 or 2 x 4.
        EXPECT_EQ(r->height, c.h) << c.name;
        EXPECT_EQ(r->samples, c.samples) << c.name;
    }
}

TEST(HeifOrient, WholePixelsMove) {
    orient::Buffer rgba{{1, 2, 3, 4, 5, 6, 7, 8}, 2, 1, 4};
    const auto r = orient::apply(std::move(rgba), std::vector<ItemTransform>{Rotation{1}});
    ASSERT_TRUE(r);
    // The right pixel comes out on top with its four channels still in order; moving single
    // samples instead of pixels would break up 5, 6, 7, 8.
    EXPECT_EQ(r->samples, (std::vector<std::uint16_t>{5, 6, 7, 8, 1, 2, 3, 4}));
    // An aperture 5 wide on a picture 4 wide shows that apply passes on the error of the crop.
    const auto bad = orient::apply(four_by_two(), std::vector<ItemTransform>{CleanAperture{5, 1, 1, 1, 0, 1, 0, 1}});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "clap selects an impossible rectangle");
}

}  // namespace
}  // namespace zorva::heif::test
