#pragma once
// Pictures of the application's frames by the software painter, for comparison with the
// committed reference PNGs (same_picture.h).

#include <imgui.h>

#include <string>

#include "bars_fixture.h"
#include "renders_back.h"
#include "same_picture.h"
#include "zorva/ui/app.h"
#include "zorva/ui/central_clear.h"
#include "zorva/ui/imgui_frame.h"
#include "zorva/ui/softpaint.h"

namespace zorva::ui::testing_support {

// Frames until the fonts are in, with the font texture named as the painter knows it.
inline void settle(BarsFixture& f) {
    for (const double wait : {0.0, 0.05, 1.2, 1.2, 1.2, 0.05}) {
        f.wait(wait);
        ImGui::GetIO().Fonts->SetTexID(ImTextureID(std::uintptr_t{1}));
        f.frame();
    }
}

// The GUI context's own last frame painted by the software painter (the headless pass draws
// the application in a context of its own, which has none of the window's open menus), over
// the clear the application's toolkit context `ctx` asked for.
inline softpaint::ImageRgba live_picture(const kit::Context& ctx) {
    ImGuiIO& io = ImGui::GetIO();
    const ImTextureID font = ImTextureID(std::uintptr_t{1});
    softpaint::TextureStore store;
    softpaint::TexturesDelta delta;
    delta.set.push_back({imgui_frame::texture_id(font, font),
                         {imgui_frame::font_atlas(io), {softpaint::Filter::linear, softpaint::Filter::linear}, std::nullopt}});
    store.apply(std::move(delta));
    const auto prims = imgui_frame::primitives_of(*ImGui::GetDrawData(), font);
    const kit::Color32 clear = background_left_to_clear(ctx).value_or(kit::Color32{12, 12, 12, 255});
    return softpaint::paint(prims, store, static_cast<std::uint32_t>(io.DisplaySize.x),
                            static_cast<std::uint32_t>(io.DisplaySize.y), softpaint::Color32{clear.r, clear.g, clear.b, 255}, 1);
}

// One more frame, then its picture (the headless pass's, or the live one) against `file`.
inline void expect_frame_picture(BarsFixture& f, const std::string& file, bool live = false) {
    ImGui::GetIO().Fonts->SetTexID(ImTextureID(std::uintptr_t{1}));
    // The thumbnails' files do not exist: the picture shows no failure marks.
    renders_taken_and_failures_forgotten(f.app);
    f.frame();
    renders_taken_and_failures_forgotten(f.app);
    std::expected<softpaint::ImageRgba, std::string> shot = live ? live_picture(*f.app.kit) : f.app.headless_screenshot(true);
    ASSERT_TRUE(shot) << shot.error();
    expect_same_as_reference(*shot, file);
}

}  // namespace zorva::ui::testing_support
