// White-balance estimation from a raw file: the smallest embedded JPEG preview (written by
// Pillow) guides the estimate; without a usable one the grey world answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dng_fixture.h"
#include "raw_python.h"
#include "zorva/raw/wb_estimate.h"

namespace {

using namespace zorva_raw_test;
using namespace zorva::raw;

// A Pillow JPEG of w x h: columns left of `split` in one colour, the rest in another.
std::vector<std::uint8_t> jpeg_halves(unsigned w, unsigned h, unsigned split, const std::string& left,
                                      const std::string& right) {
    TempDir dir;
    const auto path = dir / "preview.jpg";
    const std::string in = "out " + path.string() + "\nsize " + std::to_string(w) + " " + std::to_string(h) +
                           "\nsplit " + std::to_string(split) + "\nleft " + left + "\nright " + right + "\n";
    const auto out = run_reference("make_jpeg.py", in);
    EXPECT_EQ(out.count("written"), 1u);
    return read_file(path);
}

// 64 x 48 RGGB samples above a black of 64: the left half with one camera cast, the right
// half with another.
struct Scene {
    std::vector<std::uint16_t> samples = std::vector<std::uint16_t>(64 * 48);
    Cfa cfa = Cfa::bayer_static("RGGB");
    BlackLevel black = BlackLevel::uniform(64);

    Scene() {
        const std::array<std::uint16_t, 3> left{500, 1000, 800}, right{2000, 1000, 300};
        for (std::size_t y = 0; y < 48; ++y)
            for (std::size_t x = 0; x < 64; ++x) {
                const unsigned c = cfa.pattern[x % 2 + 2 * (y % 2)];
                samples[y * 64 + x] = static_cast<std::uint16_t>(64 + (x < 32 ? left[c] : right[c]));
            }
    }
    wb_estimate::RawArea area() const { return {samples, cfa, black, 64, 0, 0, 64, 48, 16383}; }

    // The raw image as IFD0, with the preview (if any) as a JPEG strip in a second IFD.
    std::vector<std::uint8_t> file(const std::vector<std::uint8_t>& jpeg, std::uint32_t w, std::uint32_t h) const {
        IfdBuilder raw = cfa_dng(64, 48, 16, samples);
        std::vector<IfdBuilder> ifds{raw};
        if (!jpeg.empty()) {
            IfdBuilder preview;
            preview.set(254, longs({1})).set(256, longs({w})).set(257, longs({h}));
            preview.set(258, shorts({8, 8, 8})).set(259, shorts({7})).set(262, shorts({6})).set(277, shorts({3}));
            preview.set_image(StripData{h, {jpeg}});
            ifds.push_back(preview);
        }
        return write_tiff(ifds);
    }
};

TEST(WbAsShot, NeutralPartOfThePreviewDecides) {
    const Scene scene;
    // The camera rendered the left half grey: that half's cast is the white balance.
    const auto jpeg = jpeg_halves(32, 24, 16, "128 128 128", "200 60 60");
    const auto m = wb_estimate::as_shot(scene.file(jpeg, 32, 24), scene.area());
    ASSERT_TRUE(m);
    EXPECT_FLOAT_EQ((*m)[0], 2.0f);
    EXPECT_FLOAT_EQ((*m)[2], 1.25f);
    // The grey world mixes both halves and says something else.
    const auto grey = wb_estimate::grey_world(scene.area());
    ASSERT_TRUE(grey);
    EXPECT_NE(*grey, *m);
}

TEST(WbAsShot, WithoutAUsablePreviewTheGreyWorldAnswers) {
    const Scene scene;
    const auto grey = wb_estimate::grey_world(scene.area());
    ASSERT_TRUE(grey);
    // No preview at all.
    EXPECT_EQ(wb_estimate::as_shot(scene.file({}, 0, 0), scene.area()), grey);
    // A preview of another shape (16 : 9 over 4 : 3).
    const auto wide = jpeg_halves(32, 18, 16, "128 128 128", "200 60 60");
    EXPECT_EQ(wb_estimate::as_shot(scene.file(wide, 32, 18), scene.area()), grey);
    // A preview with nothing neutral in it.
    const auto red = jpeg_halves(32, 24, 16, "200 60 60", "200 60 60");
    EXPECT_EQ(wb_estimate::as_shot(scene.file(red, 32, 24), scene.area()), grey);
    // Bytes that are no raw file.
    const std::vector<std::uint8_t> junk(100, 7);
    EXPECT_EQ(wb_estimate::as_shot(junk, scene.area()), grey);
}

}  // namespace
