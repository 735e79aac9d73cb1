// Pictures of the dock surface by the software painter, in the dark theme, against committed
// references (ZORVA_UPDATE_REFERENCES=1 rewrites them): a layout with a split, a tab group
// that overflows, a stack with a collapsed entry and a floating window; and the drop preview
// of the Histogram tab dragged over a zone, over a strip and over no target.

#include <gtest/gtest.h>

#include "dock_frames.h"
#include "dock_pictures.h"
#include "same_picture.h"

namespace quarn_dock_test::surface_pictures {
namespace {

using zorva::ui::softpaint::ImageRgba;

zorva::ui::softpaint::Color32 pixel(const ImageRgba& p, float x, float y) {
    return p.pixels[static_cast<std::size_t>(y) * p.width + static_cast<std::size_t>(x)];
}

bool same(zorva::ui::softpaint::Color32 a, kit::Color32 b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Frames until the fonts are in: characters the first atlas lacks come a second later.
void settle(DockFrames& f, const L& l) {
    for (int i = 0; i < 90; ++i) f.frame(l, at({630, 390}));
}

TEST(DockPictures, ALayoutInTheDarkTheme) {
    DockFrames f(640, 400, true);
    const L l = picture_layout();
    settle(f, l);
    f.frame(l, at({630, 390}));
    EXPECT_TRUE(f.widget("Panels")) << "the middle group overflows";
    zorva::ui::testing_support::expect_same_as_reference(f.picture(), "dock-layout-dark.png");
}

TEST(DockPictures, TheDropPreview) {
    struct Case {
        const char* what;
        kit::Pos2 to;
        const char* file;
    };
    const Case cases[] = {
        {"over the left edge of the presets group", {455, 150}, "dock-preview-zone.png"},
        {"over the strip of the presets group", {520, 13}, "dock-preview-strip.png"},
        {"over no target: the window it would float to", {172, 200}, "dock-preview-float.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DockFrames f(640, 400, true);
        const L l = picture_layout();
        settle(f, l);
        f.frame(l, at({630, 390}));
        const ImageRgba still = f.picture();
        const kit::Pos2 grab = f.centre_of("Histogram");
        f.frame(l, down(grab));
        f.frame(l, at({grab.x - 30, grab.y + 30}));
        f.frame(l, at(c.to));
        const ImageRgba shot = f.picture();
        zorva::ui::testing_support::expect_same_as_reference(shot, c.file);
        f.frame(l, up(c.to));
        const kit::Color32 accent = f.style.accent_color;
        const std::string file = c.file;
        if (file == "dock-preview-zone.png") {
            // The presets group's left half (440 to 540), shrunk by 1: outlined 2 points wide in
            // the accent, filled with the accent at 15 %.
            EXPECT_TRUE(same(pixel(shot, 441, 150), accent));
            EXPECT_TRUE(same(pixel(shot, 538, 150), accent));
            const auto inside = pixel(shot, 500, 150), before = pixel(still, 500, 150);
            const kit::Color32 tint = accent.multiply(0.15f);
            EXPECT_NEAR(inside.b, before.b * (255 - tint.a) / 255.0 + tint.b, 1) << "accent at 15 % over the body";
            EXPECT_NEAR(inside.r, before.r * (255 - tint.a) / 255.0 + tint.r, 1);
            EXPECT_TRUE(pixel(shot, 560, 150) == pixel(still, 560, 150)) << "the right half is left alone";
        } else if (file == "dock-preview-strip.png") {
            // The marker: a bar 2 points wide across the strip, inside the group's outline.
            int marker = 0;
            for (float x = 444; x < 636; ++x) marker += same(pixel(shot, x, 3), accent);
            EXPECT_EQ(marker, 2);
        } else {
            // Only an outline: the body under it keeps its colour.
            EXPECT_TRUE(pixel(shot, 250, 100) == pixel(still, 250, 100));
            int outline = 0;
            for (float x = 0; x < 170; ++x) outline += same(pixel(shot, x, 100), accent);
            EXPECT_EQ(outline, 2) << "its left edge";
        }
    }
}

}  // namespace
}  // namespace quarn_dock_test::surface_pictures
