// The merge preview: its red tint and crop outline against a numpy reference, and previews
// rendered from the DNG a stand-in merge wrote.

#include <gtest/gtest.h>

#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "merge_fake.h"
#include "python_ref.h"
#include "python_session.h"
#include "shared_tools.h"
#include "zorva/engine/merge/job.h"

namespace merge_preview {
namespace {

namespace em = zorva::engine::merge;
namespace zmg = zorva::merge;
namespace zr = zorva::raster;
namespace zm = zorva::catalog::model;

// A fixed pattern in which the four channels vary differently, so swapped channels or axes show
// up. Pixel (1, 2) is 37+22 = 59, 5+106 = 111, 91+14 = 105, with alpha 203. Alpha stays within 200
// to 249, so a step that forces it to 255 is noticed as well.
zr::Rgba8Image picture(std::size_t w, std::size_t h) {
    return zr::Rgba8Image::from_fn(w, h, [](std::size_t x, std::size_t y) {
        return zr::Rgba8{static_cast<std::uint8_t>((x * 37 + y * 11) % 256), static_cast<std::uint8_t>((x * 5 + y * 53) % 256),
                         static_cast<std::uint8_t>((x * 91 + y * 7) % 256), static_cast<std::uint8_t>(200 + (x + y) % 50)};
    });
}

// A ramp from left to right. With w = 17 it goes from -0.3 at x = 0 to about 1.21 at x = 16, and
// every third row is raised by 0.013 so that the rows are not all alike.
zr::Plane mask(std::size_t w, std::size_t h) {
    return zr::Plane::from_fn(w, h, [&](std::size_t x, std::size_t y) {
        // From below 0 to above 1, with a band under the tint's threshold.
        return -0.3f + 1.6f * static_cast<float>(x) / static_cast<float>(w) + (y % 3 == 0 ? 0.013f : 0.0f);
    });
}

// Runs tint_overlay and outline_crop on a picture and has a Python script do the same to a copy on
// disk; the results must agree byte for byte. The masks are both smaller and larger than their
// pictures, so the scaling is tested in both directions.
TEST(MergePreview, TintAndOutlineMatchNumpy) {
    const struct {
        const char* name;
        std::size_t w, h, mw, mh;
        // Left, top, width and height as fractions of the picture. The case {0.5, 0.5, 0.9, 0.9}
        // reaches to 1.4 and so needs clipping, and a width of 0.01 on 40 pixels is 0.4 of a
        // pixel, less than one column.
        std::optional<em::Crop> crop;
    } cases[] = {
        {"smaller_mask", 61, 37, 17, 9, em::Crop{0.1, 0.15, 0.7, 0.6}},
        {"larger_mask", 23, 19, 80, 50, em::Crop{0.0, 0.0, 1.0, 1.0}},
        {"crop_past_the_edge", 40, 30, 40, 30, em::Crop{0.5, 0.5, 0.9, 0.9}},
        {"thin_crop", 40, 30, 7, 7, em::Crop{0.2, 0.2, 0.01, 0.5}},
        {"no_crop", 33, 21, 5, 4, std::nullopt},
    };
    const zorva_test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto img = picture(c.w, c.h);
        const auto m = mask(c.mw, c.mh);
        const auto in = dir / "in.rgba";
        const auto mask_file = dir / "mask.f32";
        const auto out = dir / "out.rgba";
        // Written before the marks are drawn, since they change img in place and the script needs
        // the untouched picture.
        zorva_test::write_file(in, zr::detail::as_bytes(img));
        // The floats go out as raw four-byte values, row after row with no header, so the script
        // is told the size on its command line. A 17 by 9 mask is 612 bytes.
        std::vector<std::uint8_t> mask_bytes(m.pixels().size() * 4);
        std::memcpy(mask_bytes.data(), m.pixels().data(), mask_bytes.size());
        zorva_test::write_file(mask_file, mask_bytes);
        // Four placeholders keep the argument count the same, so the output path stays in its
        // position when there is no crop.
        std::string crop_args = "- - - -";
        if (c.crop) crop_args = fmt::format("{} {} {} {}", (*c.crop)[0], (*c.crop)[1], (*c.crop)[2], (*c.crop)[3]);
        std::string printed;
        ASSERT_TRUE(zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/py/merge_marks.py",
                                                    fmt::format("{} {} {} {} {} {} {} {}", in.string(), c.w, c.h,
                                                                mask_file.string(), c.mw, c.mh, crop_args, out.string()),
                                                    printed));
        em::tint_overlay(img, m);
        if (c.crop) em::outline_crop(img, *c.crop);
        const auto want = zorva_test::read_file(out);
        const auto got = zr::detail::as_bytes(img);
        ASSERT_EQ(got.size(), want.size());
        std::size_t differ = 0;
        // Each unequal byte adds one. No tolerance is allowed, so even a rounding difference of 1
        // in a single channel fails the case.
        for (std::size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i];
        EXPECT_EQ(differ, 0u);
    }
}

// Two fake HDR frames of 48 by 32, two stops apart, with no real files behind them: the reader
// maps each path to a short description that stands for its content. The paths in sources must
// match the keys of that map.
em::MergeJob preview_job(merge_fake::Fake& fake, bool overlay) {
    em::MergeJob job;
    job.options.kind = em::MergeKind::Hdr;
    job.sources = {{zm::PhotoId{1}, "/m/1.CR3"}, {zm::PhotoId{2}, "/m/2.CR3"}};
    job.read = merge_fake::reader({{"/m/1.CR3", "ev=0 w=48 h=32"}, {"/m/2.CR3", "ev=-2 w=48 h=32"}});
    job.calls = fake.calls();
    job.preview = em::PREVIEW_SIZE;
    job.show_overlay = overlay;
    job.auto_settings = false;
    return job;
}

TEST(MergePreview, GhostsTintThePreviewOnlyWhenAskedFor) {
    merge_fake::Fake fake;
    // The mask has the frames' own size, with columns 24 to 47 marked, so exactly the right half
    // counts as ghosts.
    fake.ghost_mask = zr::Plane::filled(48, 32, 0.0f);
    for (std::size_t y = 0; y < 32; ++y)
        for (std::size_t x = 24; x < 48; ++x) (*fake.ghost_mask)(x, y) = 1.0f;
    const auto go = [](float, std::string_view) { return true; };
    const auto plain = preview_job(fake, false).run(go);
    const auto tinted = preview_job(fake, true).run(go);
    ASSERT_TRUE(plain) << plain.error();
    ASSERT_TRUE(tinted) << tinted.error();
    ASSERT_TRUE(plain->preview);
    ASSERT_TRUE(tinted->preview);
    const auto& a = *plain->preview;
    const auto& b = *tinted->preview;
    // Fitted within the preview size, the frames' shape kept.
    ASSERT_EQ(a.width(), em::PREVIEW_SIZE);
    // Equal sizes let one (x, y) address the same spot in both previews below.
    ASSERT_EQ(b.width(), a.width());
    ASSERT_EQ(b.height(), a.height());
    // 1024 * 32 / 48 is 682.67, so the tolerance accepts 682 or 683, whichever way the height is
    // rounded.
    EXPECT_NEAR(static_cast<double>(a.height()), 1024.0 * 32 / 48, 1.0);
    // The ghosts' half is redder, the other half is as rendered.
    const std::size_t W = a.width(), H = a.height();
    std::size_t redder = 0;
    // A sparse grid is enough here and keeps the number of checks small.
    for (std::size_t y = 0; y < H; y += 7) {
        for (std::size_t x = 0; x < W; x += 5) {
            const auto p = a(x, y), q = b(x, y);
            if (x < W / 2) {
                EXPECT_EQ(p, q) << x << "," << y;
            } else {
                // Not strict, because a channel may already be at its limit and can't move. These
                // checks alone would also pass on an untinted image, so redder counts the pixels
                // whose green really dropped and must not end at zero.
                EXPECT_GE(q.r, p.r);
                EXPECT_LE(q.g, p.g);
                EXPECT_EQ(q.a, p.a);
                redder += q.g < p.g;
            }
        }
    }
    EXPECT_GT(redder, 0u);
    // A real merge renders nothing.
    auto real = preview_job(fake, true);
    // Only the preview size is cleared. The overlay stays on, which shows that the flag by itself
    // doesn't bring up a preview.
    real.preview.reset();
    const auto merged = real.run(go);
    ASSERT_TRUE(merged);
    EXPECT_FALSE(merged->preview);
}

TEST(MergePreview, PanoramaPreviewShowsTheWholeImageWithTheCropOutlined) {
    merge_fake::Fake fake;
    fake.crop = zmg::CropBox{0.25, 0.25, 0.5, 0.5};
    // The overlay is off, so the crop's outline must not depend on that flag.
    auto job = preview_job(fake, false);
    job.options.kind = em::MergeKind::Panorama;
    const auto out = job.run([](float, std::string_view) { return true; });
    ASSERT_TRUE(out) << out.error();
    ASSERT_TRUE(out->preview);
    // Two frames side by side, uncropped: three times as wide as high.
    const auto& p = *out->preview;
    ASSERT_EQ(p.width(), em::PREVIEW_SIZE);
    // Two frames of 48 by 32 make 96 by 32, and 1024 / 3 is 341.33. Had the crop been applied, the
    // image would be smaller, not outlined.
    EXPECT_NEAR(static_cast<double>(p.height()), 1024.0 / 3, 1.0);
    const zr::Rgba8 white{255, 255, 255, 255};
    const std::size_t x0 = p.width() / 4, y0 = p.height() / 4;
    // The right and bottom ends are exclusive. At a width of 1024 the box covers columns 256 to
    // 767, so its last column is x1 - 1; at a height of 341 it covers rows 85 to 254.
    const std::size_t x1 = std::min(p.width(), static_cast<std::size_t>(0.75 * static_cast<double>(p.width())));
    const std::size_t y1 = std::min(p.height(), static_cast<std::size_t>(0.75 * static_cast<double>(p.height())));
    EXPECT_EQ(p(x0, y0), white);
    EXPECT_EQ(p(x1 - 1, y1 - 1), white);
    EXPECT_EQ(p(x0, (y0 + y1) / 2), white);
    // The middle of the box and the pixel just outside its corner must not be white, so a filled
    // box or a line drawn too far out fails.
    EXPECT_NE(p((x0 + x1) / 2, (y0 + y1) / 2), white);
    EXPECT_NE(p(x0 - 1, y0 - 1), white);
}

TEST(MergePreview, UndecodableBytesAreTheLoadersError) {
    const std::vector<std::uint8_t> junk(64, 7);
    // Only the presence of a message is checked, not its wording, which belongs to the loader.
    const auto r = em::render_preview(junk, 256, false, std::nullopt, nullptr);
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().message.empty());
}

}  // namespace
}  // namespace merge_preview
