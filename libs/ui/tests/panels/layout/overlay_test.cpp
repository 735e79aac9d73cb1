// The layout image: its fit to the texture limit (against ImageMagick's Mitchell resize, which
// weights colour by alpha too, and byte for byte against the whole-picture resize), the texts
// of files that can't be shown, and a change of display profile turning the pixels already
// read into the new screen's colours without reading the file again.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "fixtures/loupe_tool_frames.h"
#include "shared_tools.h"
#include "png_file.h"
#include "zorva/codecs/icc_write.h"
#include "zorva/engine/render/display.h"
#include "zorva/raster/resample.h"
#include "zorva/ui/panels/layout/overlay.h"
#include "zorva/ui/render/renderer.h"
#include "renderer_probe.h"

namespace zorva::ui::panels::layout_overlay {
namespace {

namespace fs = std::filesystem;
using raster::Rgba8;
using raster::Rgba8Image;
using testing_support::LoupeFrames;

// Colour ramps under an alpha made of an opaque disc, a soft ramp and fully clear corners.
Rgba8Image cutout(std::size_t w, std::size_t h) {
    // The colours go on under the clear pixels, so a resize that didn't weight them by alpha would
    // let them bleed into the soft edges and show up in the comparisons.
    return Rgba8Image::from_fn(w, h, [&](std::size_t x, std::size_t y) {
        const double u = (x + 0.5) / w, v = (y + 0.5) / h;
        // Scaling the vertical distance by h / w measures both directions in picture widths, which
        // keeps the disc round in a picture that isn't square.
        const double d = std::hypot(u - 0.5, (v - 0.5) * h / w);
        // Opaque up to 0.25 from the centre, then falling evenly to clear at 0.4: a distance of
        // 0.325 gives 0.075 / 0.15, half alpha.
        double a = d < 0.25 ? 1.0 : d < 0.4 ? (0.4 - d) / 0.15 : 0.0;
        if (u > 0.75 && v < 0.3) a = 0.5 + 0.5 * std::sin(u * 40);  // a band of its own
        const auto byte = [](double t) { return static_cast<std::uint8_t>(std::clamp(std::lround(t * 255), 0L, 255L)); };
        // The divisions x / 7 and y / 5 are whole-number ones, so blue jumps between two values in
        // tiles of 7 by 5 pixels and gives the filter hard edges.
        return Rgba8{byte(u), byte(0.5 + 0.5 * std::sin(v * 9)), byte((x / 7 + y / 5) % 2 ? 0.9 : 0.2), byte(a)};
    });
}

zorva_test::Rgba8Picture picture_of(const Rgba8Image& image) {
    zorva_test::Rgba8Picture p{image.width(), image.height(), {}};
    for (const auto& px : image.pixels()) p.rgba.insert(p.rgba.end(), {px.r, px.g, px.b, px.a});
    return p;
}

// The whole picture turned into floats, resized by the raster library, and back.
Rgba8Image whole_picture_fit(const Rgba8Image& image, std::size_t w, std::size_t h) {
    // Colour is multiplied by alpha before the resize, so a clear pixel adds nothing to its
    // neighbours' colour.
    const auto floats = raster::Image<raster::Rgba>::from_fn(image.width(), image.height(), [&](std::size_t x, std::size_t y) {
        const Rgba8 p = image.at(x, y);
        const float a = static_cast<float>(p.a) / 255.0f;
        return raster::Rgba{static_cast<float>(p.r) * a, static_cast<float>(p.g) * a, static_cast<float>(p.b) * a, a};
    });
    const auto resized = raster::resize(floats, w, h, raster::ResampleFilter::Mitchell);
    return Rgba8Image::from_fn(w, h, [&](std::size_t x, std::size_t y) {
        const raster::Rgba p = resized.at(x, y);
        // Mitchell's filter has negative weights, so a resized alpha can fall a little outside 0
        // to 1 and has to be clamped before it becomes a byte.
        const float a = std::clamp(p.a, 0.0f, 1.0f);
        const auto c = [&p, a](float v) {
            // Almost clear pixels get colour 0 instead of a division by nearly nothing. Elsewhere
            // the divisor is the alpha before clamping: a colour of 204 with alpha 1.02 gives back
            // 200, where dividing by the clamped 1 would leave 204.
            return a <= 0.0001f ? std::uint8_t{0}
                                : static_cast<std::uint8_t>(std::clamp(std::round(v / std::max(p.a, a)), 0.0f, 255.0f));
        };
        return Rgba8{c(p.r), c(p.g), c(p.b), static_cast<std::uint8_t>(std::round(255.0f * a))};
    });
}

TEST(LayoutFit, SizesAndTheEmptyPicture) {
    // A picture without pixels is an error, also when one of its sides isn't 0.
    EXPECT_EQ(fit_within(Rgba8Image(), 4096).error(), "the layout image is empty");
    EXPECT_EQ(fit_within(Rgba8Image::zeroed(0, 5), 4096).error(), "the layout image is empty");
    struct Case {
        std::size_t w, h, side, fw, fh;
    };
    // Columns are the source size, the limit and the fitted size. The longer side takes the limit
    // and the other follows, rounded: 203 × 97 / 301 is 65.4, so 65. A picture is not enlarged to
    // a bigger limit, and no side falls under 1, neither for the 3000 by 1 strip nor for a limit
    // of 0.
    const Case cases[] = {{300, 200, 300, 300, 200}, {300, 200, 1000, 300, 200}, {300, 200, 150, 150, 100},
                          {301, 203, 97, 97, 65},    {3000, 1, 100, 100, 1},      {10, 10, 0, 1, 1}};
    for (const auto& c : cases) {
        const auto fitted = fit_within(cutout(c.w, c.h), c.side);
        ASSERT_TRUE(fitted) << c.w << "x" << c.h;
        EXPECT_EQ(fitted->width(), c.fw);
        EXPECT_EQ(fitted->height(), c.fh);
    }
    const Rgba8Image small = cutout(40, 30);
    EXPECT_EQ(fit_within(small, 40)->pixels()[17], small.pixels()[17]) << "a picture that fits is left as it is";
}

TEST(LayoutFit, BandsGiveTheWholePictureResizeByteForByte) {
    const Rgba8Image source = cutout(517, 389);
    // The third argument sets how the work is divided. From the smallest value to one of
    // 16,777,216, the bytes have to come out the same, so the filter must see the right neighbours
    // across each band's edge.
    for (const std::size_t band : {std::size_t{1}, std::size_t{40'000}, std::size_t{16} << 20}) {
        for (const std::size_t side : {std::size_t{200}, std::size_t{64}, std::size_t{9}}) {
            const auto banded = fit_within(source, side, band);
            ASSERT_TRUE(banded);
            // The reference takes its size from the banded result, so this test compares pixels;
            // the sizes are checked in the test before.
            const auto whole = whole_picture_fit(source, banded->width(), banded->height());
            EXPECT_TRUE(std::equal(banded->pixels().begin(), banded->pixels().end(), whole.pixels().begin(),
                                   whole.pixels().end()))
                << "band " << band << ", side " << side;
        }
    }
}

TEST(LayoutFit, AgreesWithImageMagicksMitchellResizeWhereThereIsColour) {
    // A machine without the tool fails here instead of passing with nothing compared.
    ASSERT_TRUE(zorva_test::have_tool("convert")) << "ImageMagick's convert is missing: run scripts/install-deps";
    zorva_test::TempDir dir;
    const Rgba8Image source = cutout(640, 430);
    ASSERT_TRUE(zorva_test::write_png(dir / "in.png", picture_of(source)));
    const auto ours = fit_within(source, 211);
    ASSERT_TRUE(ours);
    const std::size_t w = ours->width(), h = ours->height();
    ASSERT_EQ(w, 211u);
    // 430 × 211 / 640 is 141.8, rounded to 142.
    ASSERT_EQ(h, 142u);
    // The exclamation mark makes convert use exactly this size instead of keeping the proportions
    // itself, and RGBA:- writes bare bytes, four a pixel, to standard output.
    const auto theirs = zorva_test::run(fmt::format("convert {} -filter Mitchell -resize {}x{}! -depth 8 RGBA:-",
                                                    zorva_test::shell_quote(dir / "in.png"), w, h),
                                        zorva_test::Stderr::dropped);
    ASSERT_EQ(theirs.status, 0);
    // The loop below reads the output by offset, so its length must be right first.
    ASSERT_EQ(theirs.output.size(), w * h * 4);
    std::size_t compared = 0, worst = 0;
    // Four pixels along each edge are left out, so differences in how the two treat the picture's
    // border don't count.
    for (std::size_t y = 4; y + 4 < h; ++y)
        for (std::size_t x = 4; x + 4 < w; ++x) {
            const auto* t = reinterpret_cast<const std::uint8_t*>(theirs.output.data() + (y * w + x) * 4);
            // Where alpha is this low, dividing by it blows up small rounding differences in the
            // colour.
            if (t[3] <= 25) continue;  // alpha 0.1
            const Rgba8 o = ours->at(x, y);
            const std::array<int, 4> d{std::abs(o.r - t[0]), std::abs(o.g - t[1]), std::abs(o.b - t[2]), std::abs(o.a - t[3])};
            worst = std::max<std::size_t>(worst, static_cast<std::size_t>(*std::max_element(d.begin(), d.end())));
            ++compared;
        }
    // Without this floor of 7490 pixels, a mostly clear result would skip nearly everything and
    // pass.
    EXPECT_GT(compared, w * h / 4);
    EXPECT_LE(worst, 2u);
}

TEST(LayoutFit, TheLimitIsTheRenderersBelow4096) {
    LoupeFrames f;
    // 4096 caps a larger limit, and it also stands in when the renderer reports 0 or no limit.
    const std::pair<std::optional<std::size_t>, std::size_t> cases[] = {
        {2048, 2048}, {1, 1}, {4095, 4095}, {4096, 4096}, {16384, 4096}, {0, 4096}, {std::nullopt, 4096}};
    for (const auto& [limit, side] : cases) {
        // The limit is captured by value, as the renderer calls the function later, from max_side.
        f.app.bridge().renderer().limit_texture_side([limit] { return limit; });
        EXPECT_EQ(max_side(f.app.bridge().renderer()), side);
    }
}

// Frames until the overlay took the reader's answer; a minute at most.
std::shared_ptr<Cache> wait_for_picture(LoupeFrames& f) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // The file is read apart from the frames, so frames go on until the answer is in. `made` also
    // turns true for a file that failed, which lets the error test wait here too.
    while (std::chrono::steady_clock::now() < deadline) {
        f.frame();
        if (auto cache = cache_of(f.app.kit()); cache && cache->made) return cache;
        std::this_thread::yield();
    }
    // The failure is recorded and null returned, so callers have to check the pointer before using
    // it.
    ADD_FAILURE() << "the layout image was never read";
    return nullptr;
}

LoupeFrames loupe() { return LoupeFrames({}, state::RightPanel::Edit, 600, 400); }

void show_layout(LoupeFrames& f, const fs::path& file) {
    // The path is set with blanks before it and a line break after it, so each test using it also
    // needs the overlay to trim the path.
    f.app.state().layout_image = {"  " + file.string() + "\n", true, 0.8f, 0.5f};
}

TEST(LayoutOverlay, FilesThatCantBeShownSayWhy) {
    zorva_test::TempDir dir;
    zorva_test::write_text(dir / "words.png", "not a picture");
    zorva_test::write_text(dir / "empty.png", "");
    // An empty file can be read and fails in decoding, just like one with the wrong contents; the
    // missing one fails at reading.
    const std::pair<fs::path, std::string> cases[] = {
        {dir / "missing.png", "can't read " + (dir / "missing.png").string() + ": "},
        {dir / "words.png", "can't decode " + (dir / "words.png").string() + ": "},
        {dir / "empty.png", "can't decode " + (dir / "empty.png").string() + ": "},
    };
    for (const auto& [file, start] : cases) {
        auto f = loupe();
        show_layout(f, file);
        const auto cache = wait_for_picture(f);
        ASSERT_TRUE(cache);
        ASSERT_TRUE(cache->error) << file;
        // Just the start is compared, since the reason after the colon comes from the system or
        // the decoder.
        EXPECT_TRUE(cache->error->starts_with(start)) << *cache->error;
        EXPECT_FALSE(cache->texture);
        // One more frame, so that the message has been laid out with the error known.
        f.frame();
        const auto shown = f.widget("canvas:layoutImageError");
        ASSERT_TRUE(shown) << file;
        const auto& canvas = *f.app.bridge().geometry().canvas_rect;
        // The message sits in the canvas's lower left corner: its left edges match and its bottom
        // meets the canvas's bottom.
        EXPECT_FLOAT_EQ(shown->x, canvas.x);
        EXPECT_FLOAT_EQ(shown->width, 360);
        EXPECT_FLOAT_EQ(shown->y + shown->height, canvas.y + canvas.height);
        EXPECT_FALSE(f.widget("canvas:layoutImage"));
    }
}

TEST(LayoutOverlay, ADisplayChangeConvertsThePixelsAlreadyRead) {
    zorva_test::TempDir dir;
    const fs::path file = dir / "layout.png";
    ASSERT_TRUE(zorva_test::write_png(file, picture_of(cutout(300, 150))));
    auto f = loupe();
    show_layout(f, file);
    const auto cache = wait_for_picture(f);
    ASSERT_TRUE(cache && cache->texture);
    EXPECT_FALSE(cache->error);
    EXPECT_FALSE(cache->converted);
    // An empty made_for means the texture was built with no screen profile set, and `converted` is
    // empty because the pixels were used as read.
    EXPECT_FALSE(cache->made_for);
    // Fitted inside the photo: a 2:1 picture on a 3:2 photo spans its width.
    f.frame();
    const auto image = *f.app.bridge().geometry().image_rect;
    const auto laid = f.widget("canvas:layoutImage");
    ASSERT_TRUE(laid);
    EXPECT_NEAR(laid->width, image.width, 1e-3);
    EXPECT_NEAR(laid->height, image.width / 2, 1e-3);
    // The picture is half as high as it is wide and centred on the photo, with equal strips free
    // above and below.
    EXPECT_NEAR(laid->y + laid->height / 2, image.y + image.height / 2, 1e-3);

    // The file goes away; a new screen profile is applied to what was read.
    fs::remove(file);
    const auto bytes = codecs::icc::write_named(codecs::space::NamedSpace::DisplayP3);
    ASSERT_TRUE(bytes);
    auto p3 = engine::display::Display::from_bytes("Display P3", *bytes);
    ASSERT_TRUE(p3) << p3.error();
    probe(f.app.bridge().renderer()).display = std::make_shared<const engine::display::Display>(std::move(*p3));
    f.frame();
    // The very same object is expected: the profile change updates the cache in place.
    EXPECT_EQ(cache_of(f.app.kit()), cache) << "the same file's cache";
    // The cache remembers the profile by its hash, which is how a later frame can tell that the
    // screen's colours have changed.
    EXPECT_EQ(cache->made_for, probe(f.app.bridge().renderer()).display->profile.hash);
    EXPECT_TRUE(cache->converted);
    EXPECT_FALSE(cache->error) << *cache->error;
    EXPECT_TRUE(cache->texture);
    {
        // The slot is shared with the reader, so its counter is read under its lock.
        std::lock_guard hold(cache->slot->lock);
        EXPECT_EQ(cache->slot->reads, 1u);
    }
    // And back to sRGB.
    probe(f.app.bridge().renderer()).display.reset();
    f.frame();
    // Without a profile the converted copy is dropped again and the texture comes from the pixels
    // as read.
    EXPECT_FALSE(cache->made_for);
    EXPECT_FALSE(cache->converted);
    // Choosing the same file again reads it anew: it is gone now.
    ++f.app.state().layout_image.generation;
    // The frame inside the wait replaces the old cache before it is looked at; otherwise the old
    // one, already made, would come back at once.
    const auto again = wait_for_picture(f);
    ASSERT_TRUE(again);
    EXPECT_NE(again, cache);
    // The read error proves that the file was opened again and the old pixels weren't reused.
    EXPECT_TRUE(again->error && again->error->starts_with("can't read "));
}

TEST(LayoutOverlay, HiddenOrBlankDrawsNothingAndKeepsTheCache) {
    zorva_test::TempDir dir;
    const fs::path file = dir / "layout.png";
    ASSERT_TRUE(zorva_test::write_png(file, picture_of(cutout(60, 40))));
    auto f = loupe();
    show_layout(f, file);
    const auto cache = wait_for_picture(f);
    ASSERT_TRUE(cache);
    // Hiding stops the drawing but leaves the cache, so showing it again takes a single frame and
    // no wait for the reader.
    f.app.state().layout_image.show = false;
    f.frame();
    EXPECT_FALSE(f.widget("canvas:layoutImage"));
    f.app.state().layout_image.show = true;
    f.frame();
    EXPECT_TRUE(f.widget("canvas:layoutImage")) << "the same texture at once";
    EXPECT_EQ(cache_of(f.app.kit()), cache);
    // A path of blanks trims to nothing and counts as no file: nothing is drawn although `show` is
    // still on.
    f.app.state().layout_image.path = "   ";
    f.frame();
    EXPECT_FALSE(f.widget("canvas:layoutImage"));
}

}  // namespace
}  // namespace zorva::ui::panels::layout_overlay
