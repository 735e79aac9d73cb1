// Opaque pictures and fills gathered beneath a draw list's later shapes and drawn without
// blending: the window shows what drawing everything in order shows, with either renderer.
#include "zorva/ui/kit/opaque_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "zorva/ui/paint/imgui_frame.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/kit/texture.h"

namespace zorva::ui::kit::opaque_layer_window_test {
namespace {

using softpaint::ImageRgba;

// Colours across 4 × 4 texels, premultiplied at `alpha`.
ImageRgba squares(std::uint8_t alpha) {
    // The largest red value is 15 * 16 = 240, so nothing overflows a byte, and all 16 texels
    // differ. At alpha 128 a channel of 255 becomes 128 and one of 240 becomes 120, so no channel
    // exceeds its alpha.
    ImageRgba out{4, 4, {}};
    for (std::uint8_t i = 0; i < 16; ++i) {
        const auto scale = [&](int v) { return static_cast<std::uint8_t>(v * alpha / 255); };
        out.pixels.push_back({scale(i * 16), scale(255 - i * 12), scale(i * 5 + 40), alpha});
    }
    return out;
}

// Filled in the first drawn frame and not before the run, because the textures are made while the
// window is there.
struct Textures {
    Texture opaque, see_through;
};

// A ground drawn first (under the pictures), pictures and fills at fractional places with
// shapes after them, some over them; a band meets a picture's edge, a fill lets the ground
// through.
void scene(Painter& p, const Textures& t, OpaqueLayer* layer) {
    // One scene serves both ways of drawing: a null layer paints straight away in call order,
    // otherwise pictures and fills go through the layer. Shapes drawn on the painter itself are
    // the same in both.
    const auto image = [&](const Texture& texture, Rect r) {
        if (layer) layer->image(p, texture, r);
        else p.image(texture, r);
    };
    const auto fill = [&](Rect r, Color32 colour) {
        if (layer) layer->fill(p, r, colour);
        else p.rect_filled(r, 0, colour);
    };
    image(t.opaque, Rect::from_min_size({10.3f, 12.6f}, {61.2f, 40.5f}));
    // Starts exactly where the picture above ends: 12.6 + 40.5 = 53.1 and 10.3 + 61.2 = 71.5. The
    // shared edge crosses a pixel row, where a change in drawing order would show.
    fill({{10.3f, 53.1f}, {71.5f, 60.7f}}, {90, 60, 30, 255});
    // Lies partly over the first picture and blends with it, so the picture must already be
    // beneath it.
    p.rect_filled(Rect::from_min_size({40, 30}, {50, 20}), 4, {200, 40, 40, 160});
    image(t.see_through, Rect::from_min_size({80.5f, 10}, {40, 40}));
    p.circle_filled({100, 30}, 9, {20, 200, 90, 200});
    // With alpha 120 this fill has to blend with the ground, so it cannot join the unblended ones.
    fill(Rect::from_min_size({60.5f, 70.4f}, {50, 30}), {30, 100, 100, 120});
    image(t.opaque, Rect::from_min_size({130.5f, 60.25f}, {33, 47}));
    // Meets the picture's right edge at 130.5 + 33 = 163.5, in the middle of a pixel column.
    fill(Rect::from_min_size({163.5f, 60.25f}, {20.3f, 47}), {20, 20, 200, 255});
    p.rect_filled(Rect::from_min_size({150, 50}, {30, 30}), 0, {240, 240, 240, 255});
}

TEST(OpaqueLayerFrames, ThePixelsOfDrawingInOrder) {
    for (const auto renderer : {shell::Renderer::glow, shell::Renderer::software}) {
        SCOPED_TRACE(renderer == shell::Renderer::glow ? "glow" : "software");
        Context ctx;
        std::optional<Textures> textures;
        testing::Options options;
        options.renderer = renderer;
        options.width = 200;
        options.height = 120;
        const auto frames = testing::run(options, {{{}, 0, true}, {{}, 0, true}}, ctx, [&](Ui& ui, std::size_t step) {
            if (!textures) textures.emplace(Texture(squares(255)), Texture(squares(128)));
            ASSERT_TRUE(textures->opaque.opaque());
            Painter& p = ui.painter();
            p.rect_filled({{0, 0}, {200, 120}}, 0, {40, 90, 160, 255});
            // Step 0 draws everything in order as the yardstick; step 1 draws the same scene
            // through the layer.
            if (step == 0) return scene(p, *textures, nullptr);
            // Made after the ground is painted, so the gathered pictures land above the ground and
            // not under it.
            OpaqueLayer layer(p.draw_list());
            scene(p, *textures, &layer);
        });
        textures.reset();
        ASSERT_TRUE(frames) << frames.error();
        ASSERT_EQ(frames->size(), 2u);
        const raster::Rgba8Image &in_order = (*frames)[0], &layered = (*frames)[1];
        std::size_t differing = 0;
        // Adds one for each differing pixel, which gives a single failure with a count in place of
        // one failure per pixel.
        for (std::size_t y = 0; y < in_order.height(); ++y)
            for (std::size_t x = 0; x < in_order.width(); ++x) differing += in_order.row(y)[x] != layered.row(y)[x];
        EXPECT_EQ(differing, 0u);
        // Column 20 of row 30 lies in the first picture, column 5 of row 5 on bare ground. Two
        // blank frames would be equal as well, and this rules them out.
        EXPECT_NE(in_order.row(30)[20], in_order.row(5)[5]) << "the picture shows";
    }
}

// Checks the draw commands and not the pixels: the order of the run, how far it is batched, and
// that it is absent when nothing is opaque.
TEST(OpaqueLayerFrames, OneUnblendedRunOfTheOpaquePicturesFirst) {
    Context ctx;
    std::optional<Textures> textures;
    std::vector<std::pair<ImDrawCallback, ImTextureID>> layered, see_through_only;
    ImTextureID atlas = nullptr;
    const auto commands = [](const ImDrawList* list) {
        std::vector<std::pair<ImDrawCallback, ImTextureID>> out;
        // Callback commands have no elements and are kept for their callback; other commands
        // without elements draw nothing and are skipped.
        for (const ImDrawCmd& cmd : list->CmdBuffer)
            if (cmd.UserCallback || cmd.ElemCount > 0) out.emplace_back(cmd.UserCallback, cmd.UserCallback ? nullptr : cmd.TextureId);
        return out;
    };
    const auto ran = testing::run({}, {{}}, ctx, [&](Ui& ui, std::size_t) {
        if (!textures) textures.emplace(Texture(squares(255)), Texture(squares(128)));
        ImDrawList* list = ui.painter().draw_list();
        // Solid fills sample the white pixel of the font atlas, so their draw commands carry this
        // texture.
        atlas = ImGui::GetIO().Fonts->TexID;
        // A second list, so that its commands are not mixed with those of the scene.
        ImDrawList* other = ImGui::GetForegroundDrawList();
        {
            // The inner block ends the layer's life before the commands are read; its work on the
            // list has to be complete by then.
            OpaqueLayer layer(list);
            scene(ui.painter(), *textures, &layer);
        }
        layered = commands(list);
        Painter foreground(other);
        {
            OpaqueLayer layer(other);
            layer.image(foreground, textures->see_through, {{0, 0}, {10, 10}});
        }
        see_through_only = commands(other);
    });
    ASSERT_TRUE(ran) << ran.error();
    // The ids are taken before the reset, as they are still compared with the recorded commands
    // afterwards.
    const ImTextureID opaque = textures->opaque.id(), see_through = textures->see_through.id();
    textures.reset();
    // The ground, then the run (both opaque fills in one draw, then both opaque pictures in
    // one, their texture being the same, drawn as texels alone), then the rest in order.
    const auto at = [&](auto test) { return std::find_if(layered.begin(), layered.end(), test) - layered.begin(); };
    const auto copy = at([](const auto& c) { return c.first == imgui_frame::opaque_copy; });
    // Guards the five entries from copy to copy + 4. If the callback is not found, copy equals the
    // size and this fails too.
    ASSERT_LT(copy + 4, static_cast<std::ptrdiff_t>(layered.size()));
    EXPECT_EQ(layered[static_cast<std::size_t>(copy + 1)].second, atlas);
    EXPECT_EQ(layered[static_cast<std::size_t>(copy + 2)].first, imgui_frame::opaque_picture);
    EXPECT_EQ(layered[static_cast<std::size_t>(copy + 3)].second, opaque);
    EXPECT_EQ(layered[static_cast<std::size_t>(copy + 4)].first, ImDrawCallback_ResetRenderState);
    // Exactly one draw uses the opaque texture, so both pictures share it and neither is drawn
    // again later in order.
    EXPECT_EQ(std::count_if(layered.begin(), layered.end(), [&](const auto& c) { return c.second == opaque; }), 1);
    EXPECT_GT(at([&](const auto& c) { return c.second == see_through; }), copy + 3) << "the see-through one in order";
    for (const auto& c : see_through_only) {
        EXPECT_NE(c.first, imgui_frame::opaque_copy) << "nothing opaque, no run";
        EXPECT_NE(c.first, imgui_frame::opaque_picture);
    }
}

}  // namespace
}  // namespace zorva::ui::kit::opaque_layer_window_test
