#pragma once
// Pictures of the application's frames by the software painter, for comparison with the
// committed reference PNGs (same_picture.h).

#include <imgui.h>

#include <chrono>
#include <string>
#include <thread>

#include "bars_fixture.h"
#include "same_picture.h"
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
// the application in a context of its own, which has none of the window's open menus).
inline softpaint::ImageRgba live_picture() {
    ImGuiIO& io = ImGui::GetIO();
    const ImTextureID font = ImTextureID(std::uintptr_t{1});
    softpaint::TextureStore store;
    softpaint::TexturesDelta delta;
    delta.set.push_back({imgui_frame::texture_id(font, font),
                         {imgui_frame::font_atlas(io), {softpaint::Filter::linear, softpaint::Filter::linear}, std::nullopt}});
    store.apply(std::move(delta));
    const auto prims = imgui_frame::primitives_of(*ImGui::GetDrawData(), font);
    return softpaint::paint(prims, store, static_cast<std::uint32_t>(io.DisplaySize.x),
                            static_cast<std::uint32_t>(io.DisplaySize.y), softpaint::Color32{12, 12, 12, 255}, 1);
}

// Every render asked for has come back, and its failure is forgotten. A render still out when
// a frame starts would come back at a time of its own choosing, its failure mark in the picture
// or not. The time limit only guards against a hang.
inline void renders_taken_and_failures_forgotten(BarsFixture& f) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!f.app.renderer.requested.empty() && std::chrono::steady_clock::now() < limit) {
        if (!f.app.renderer.collect(*f.app.kit, f.app.session)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(f.app.renderer.requested.empty()) << "renders still out after a minute";
    f.app.renderer.failures.clear();
}

// One more frame, then its picture (the headless pass's, or the live one) against `file`.
inline void expect_frame_picture(BarsFixture& f, const std::string& file, bool live = false) {
    ImGui::GetIO().Fonts->SetTexID(ImTextureID(std::uintptr_t{1}));
    // The thumbnails' files do not exist: the picture shows no failure marks.
    renders_taken_and_failures_forgotten(f);
    f.frame();
    renders_taken_and_failures_forgotten(f);
    std::expected<softpaint::ImageRgba, std::string> shot = live ? live_picture() : f.app.headless_screenshot(true);
    ASSERT_TRUE(shot) << shot.error();
    expect_same_as_reference(*shot, file);
}

}  // namespace zorva::ui::testing_support
