// The second window without a display: the size of its render within the texture limit, the
// render it asks for, and the picture it chooses while its own render is missing.
#include <gtest/gtest.h>

#include <limits>

#include "fixtures/held_app.h"
#include "zorva/ui/kit/painter.h"
#include "zorva/ui/panels/second/second.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "renderer_probe.h"

namespace zorva::ui::panels::second {
namespace {

namespace zm = catalog::model;
using render::Slot;
using Size = std::pair<std::uint64_t, std::uint64_t>;

// Points are multiplied by the scale and cut to whole pixels, then each side is clamped by itself
// between 64 and the limit, so proportions are not kept: 5000 × 3000 at 2 gives 10000 × 6000 and
// ends as 4096 × 4096. The limit is at most 4096, also when none is known, and at least 64, so a
// limit of 16 still gives 64. A NaN width takes the lower bound.
TEST(SecondWindowRender, SizeWithinTheTextureLimit) {
    struct Case {
        std::string name;
        float width, height, ppp;
        std::optional<std::size_t> max_side;
        Size size;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"window", 960, 640, 1, 16384, {960, 640}},
        {"truncated", 960.9f, 640.5f, 1, 16384, {960, 640}},
        {"retina", 960, 640, 2, 16384, {1920, 1280}},
        {"never_beyond_4096", 5000, 3000, 2, 16384, {4096, 4096}},
        {"small_texture_limit", 960, 640, 1, 100, {100, 100}},
        {"limit_at_least_64", 960, 640, 1, 16, {64, 64}},
        {"no_limit_known", 8000, 10, 1, std::nullopt, {4096, 64}},
        {"not_finite", nan, 640, 1, 16384, {64, 640}},
    };
    for (const auto& c : cases) EXPECT_EQ(render_size(c.width, c.height, c.ppp, c.max_side), c.size) << c.name;
}

// Both sides of the 1920 × 1200 area exceed the limit of 300, so the request is 300 × 300.
TEST(SecondWindowRender, ASmallTextureLimitCapsTheRequest) {
    testing_support::HeldApp held(testing_support::photo_library(2));
    auto& app = held.app;
    app.session().library.view.active = zm::PhotoId{1};
    app.bridge().renderer().limit_texture_side([] { return std::optional<std::size_t>(300); });
    kit::Painter painter(nullptr);
    body(app, app.kit(), painter, kit::Rect{{0, 0}, {1920, 1200}}, 2);
    EXPECT_EQ(held.held->first(1), (std::vector<Size>{{300, 300}}));
    ASSERT_TRUE(probe(app.bridge().renderer()).requested.contains(Slot::second()));
    EXPECT_EQ(probe(app.bridge().renderer()).requested.at(Slot::second()).priority, PRIORITY);
    // The same job again is not asked for twice.
    body(app, app.kit(), painter, kit::Rect{{0, 0}, {1920, 1200}}, 2);
    // A second request would show up as a second size for photo 1.
    EXPECT_EQ(held.held->first(1).size(), 1u);
}

// Each texture gets its own width, so the width tells which one was chosen, and 0 stands for none.
// A slot counts only when it holds the asked photo: the main slot with photo 2 leaves the
// thumbnail in place, and the second window's slot with photo 2 leaves the main one.
TEST(SecondWindowPicture, ItsOwnRenderElseTheLoupesElseTheThumbnail) {
    testing_support::HeldApp held(testing_support::photo_library(2));
    auto& app = held.app;
    // Writes over whatever the slot held, so the same slot can go from another photo to the right
    // one.
    const auto put = [&](const Slot& slot, std::uint64_t photo, std::size_t width) {
        render::Tex tex;
        tex.photo = zm::PhotoId{photo};
        tex.width = width;
        probe(app.bridge().renderer()).textures[slot] = std::move(tex);
    };
    const auto chosen = [&] {
        const render::Tex* t = texture(app.bridge().renderer(), zm::PhotoId{1});
        return t ? t->width : 0;
    };
    EXPECT_EQ(chosen(), 0u);
    put(Slot::thumb(zm::PhotoId{1}), 1, 1);
    EXPECT_EQ(chosen(), 1u);
    put(Slot::main(), 2, 2);  // another photo's
    EXPECT_EQ(chosen(), 1u);
    put(Slot::main(), 1, 3);
    EXPECT_EQ(chosen(), 3u);
    put(Slot::second(), 2, 4);
    EXPECT_EQ(chosen(), 3u);
    put(Slot::second(), 1, 5);
    EXPECT_EQ(chosen(), 5u);
}

// The wish for a second window must survive a failed opening, and no render may be requested for a
// window that is not there.
TEST(SecondWindowShow, WithoutADisplayNothingOpensAndTheKeyStays) {
    testing_support::HeldApp held(testing_support::photo_library(1));
    held.app.state().second_window = true;
    show(held.app, held.app.kit());
    EXPECT_TRUE(held.app.state().second_window);
    EXPECT_FALSE(probe(held.app.bridge().renderer()).requested.contains(Slot::second()));
}

}  // namespace
}  // namespace zorva::ui::panels::second
