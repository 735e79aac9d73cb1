/*
 * Checks small building blocks the merges share: the exposure value worked out from metadata, the
 * text and kind of merge errors, the names of the merge options, and the turning of a frame
 * upright. Most tests walk a table or a list of enumerators, while the last one builds a single
 * frame and turns it twice. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "zorva/merge/error.h"
#include "zorva/merge/frame.h"
#include "zorva/merge/results.h"

namespace zorva::merge {
namespace {

using frame::exposure_value;

TEST(MergeTypes, ExposureValueFromMetadata) {
    // The expected value is log2(t · iso / n²): 1/8 s at ISO 400 and f/4 gives log2(3.125), about
    // 1.64. An absent or zero ISO counts as 100, and an absent, negative or NaN f-number as 1. The
    // time has no such default, so without a finite, positive one there is no value at all.
    const struct {
        const char* name;
        std::optional<double> t;
        std::optional<std::uint32_t> iso;
        std::optional<double> n;
        std::optional<double> ev;
    } cases[] = {
        {"all_given", 1.0 / 8, 400, 4.0, std::log2(1.0 / 8 * 400 / 16)},
        {"iso_missing_is_100", 1.0, std::nullopt, 2.0, std::log2(100.0 / 4)},
        {"iso_zero_is_100", 1.0, 0, 2.0, std::log2(100.0 / 4)},
        {"f_number_missing_is_1", 0.5, 100, std::nullopt, std::log2(50.0)},
        {"f_number_negative_is_1", 0.5, 100, -2.0, std::log2(50.0)},
        {"f_number_nan_is_1", 0.5, 100, std::nan(""), std::log2(50.0)},
        {"no_time", std::nullopt, 100, 2.0, std::nullopt},
        {"zero_time", 0.0, 100, 2.0, std::nullopt},
        {"infinite_time", INFINITY, 100, 2.0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        meta::Metadata m;
        m.exposure_time = c.t;
        m.iso = c.iso;
        m.f_number = c.n;
        const auto ev = exposure_value(m);
        // Stops the test on a mismatch, so that c.ev is dereferenced below only when it holds a
        // value.
        ASSERT_EQ(ev.has_value(), c.ev.has_value());
        if (ev) EXPECT_DOUBLE_EQ(*ev, *c.ev);
    }
}

TEST(MergeTypes, ErrorTextsAndKinds) {
    using K = base::ErrorKind;
    struct Case {
        MergeError error;
        std::string text;
        K kind;
    };
    // The read and write errors put a prefix before their text, while hdr and stitch pass it on
    // unchanged. Both hdr and stitch report Invalid when no kind is given.
    const Case cases[] = {
        {MergeError::cancelled(), "cancelled", K::Cancelled},
        {MergeError::read("a.cr3: damaged", K::Corrupt), "could not read a photo: a.cr3: damaged", K::Corrupt},
        {MergeError::write("empty image", K::Invalid), "could not write the result: empty image", K::Invalid},
        {MergeError(MergeError::TooFewPhotos{1, 2}), "1 photo(s) selected; at least 2 are needed", K::Invalid},
        {MergeError::hdr("HDR merge needs photos of the same size"), "HDR merge needs photos of the same size",
         K::Invalid},
        {MergeError::stitch("the photos don't overlap enough to be stitched"),
         "the photos don't overlap enough to be stitched", K::Invalid},
        {MergeError::stitch("not enough memory to stitch this panorama; lower its size", K::TooLarge),
         "not enough memory to stitch this panorama; lower its size", K::TooLarge},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.message(), c.text);
        EXPECT_EQ(base::kind_name(c.error.kind()), base::kind_name(c.kind)) << c.text;
    }
}

TEST(MergeTypes, NamesReadBackAndOthersAreRefused) {
    for (auto d : {Deghost::None, Deghost::Low, Deghost::Medium, Deghost::High}) EXPECT_EQ(deghost_named(name(d)), d);
    for (auto p : {Projection::Auto, Projection::Spherical, Projection::Cylindrical, Projection::Perspective})
        EXPECT_EQ(projection_named(name(p)), p);
    // Names are matched exactly: the enumerator's spelling isn't the name that name() gives for
    // it.
    EXPECT_EQ(deghost_named("High"), std::nullopt);
    EXPECT_EQ(projection_named(""), std::nullopt);
}

TEST(MergeTypes, EveryKindIsAvailable) {
    for (const auto kind : {MergeKind::Hdr, MergeKind::Panorama, MergeKind::HdrPanorama}) EXPECT_TRUE(available(kind));
}

TEST(MergeTypes, OrientTurnsThePictureUpright) {
    Frame f;
    f.image = raster::RgbImage::zeroed(3, 2);
    f.opcodes.push_back(raw::opcodes::Opcode{raw::opcodes::FixVignetteRadial{}});
    // One lit pixel in a corner of an otherwise black, non-square image, so a turn the wrong way
    // or a missing swap of the sides shows.
    f.image(2, 0) = raster::Rgb{1, 0, 0};
    f.orientation = base::Orientation::Rotate90;
    // Must be taken before orient(), which replaces the image it is made from.
    const auto want = f.image.oriented(base::Orientation::Rotate90);
    f.orient();
    EXPECT_EQ(f.orientation, base::Orientation::Normal);
    EXPECT_TRUE(f.opcodes.empty());  // their geometry no longer matches the pixels
    ASSERT_EQ(f.image.width(), 2u);
    ASSERT_EQ(f.image.height(), 3u);
    for (std::size_t y = 0; y < 3; ++y)
        for (std::size_t x = 0; x < 2; ++x) EXPECT_EQ(f.image(x, y).r, want(x, y).r);

    // Upright already: the opcodes still fit the pixels and stay.
    f.opcodes.push_back(raw::opcodes::Opcode{raw::opcodes::FixVignetteRadial{}});
    // The first call left the orientation at Normal, so this one has nothing to turn.
    f.orient();
    EXPECT_EQ(f.opcodes.size(), 1u);
}

}  // namespace
}  // namespace zorva::merge
