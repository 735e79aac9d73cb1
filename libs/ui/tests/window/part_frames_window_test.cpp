// Runs under Xvfb on Mesa's software OpenGL and with the software painter, where a frame draws
// and presents only the pixels it changes: every such frame, as the window shows it, must be
// the frame drawn whole, pixel for pixel.
#include "zorva/ui/shell/shell.h"

#include <gtest/gtest.h>
#include <imgui.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "save_for_a_look.h"
#include "zorva/ui/paint/imgui_frame.h"

namespace zorva::ui::shell::part_frames_window_test {
namespace {

// What a step draws, from the back to the front.
struct Scene {
    ImVec2 box{60, 40};  // a shape drawn on an odd fraction of a pixel
    ImU32 box_colour = IM_COL32(200, 80, 40, 255);
    std::string label = "Kelvara Zorva";
    bool overlay = false;  // a panel of its own over the others, half see-through
    ImVec2 circle{300, 200};
    ImVec2 corner{8, 8};  // a mark in a corner, far from the others
    softpaint::Color32 tile{90, 200, 120, 255};  // the pixels of a texture drawn in one place
    softpaint::Color32 band{90, 200, 120, 255};  // its rows from TILE_BAND, written as a part
    bool unblended = false;  // the callback before the row of shapes sets no blending
    // An opaque picture drawn over the shapes as the loupe draws its photo, its pixels made
    // from `shade`; at a fraction of a pixel.
    ImVec2 picture{100.25f, 250.5f};
    int shade = 0;
    // Two halves of a box drawn without blending that overlap and leave a notch at its bottom:
    // not a box covered whole.
    bool halves = false;
    ImU32 halves_colour = IM_COL32(120, 30, 160, 255);
};

constexpr std::size_t TILE_WIDTH = 16, TILE_HEIGHT = 8, TILE_BAND = 3;

softpaint::ImageRgba tile_pixels(const Scene& s) {
    softpaint::ImageRgba out{TILE_WIDTH, TILE_HEIGHT, std::vector<softpaint::Color32>(TILE_WIDTH * TILE_HEIGHT, s.tile)};
    for (std::size_t p = TILE_BAND * TILE_WIDTH; p < out.pixels.size(); ++p) out.pixels[p] = s.band;
    return out;
}

constexpr std::size_t PICTURE_WIDTH = 64, PICTURE_HEIGHT = 32;
const ImVec2 PICTURE_SIZE{320.5f, 145};

softpaint::ImageRgba picture_pixels(const Scene& s) {
    softpaint::ImageRgba out{PICTURE_WIDTH, PICTURE_HEIGHT, {}};
    for (std::size_t y = 0; y < PICTURE_HEIGHT; ++y)
        for (std::size_t x = 0; x < PICTURE_WIDTH; ++x)
            out.pixels.push_back({static_cast<std::uint8_t>(x * 4 + static_cast<std::size_t>(s.shade) * 40),
                                  static_cast<std::uint8_t>(y * 8), static_cast<std::uint8_t>((x ^ y) * 3), 255});
    return out;
}

// The rows of the tile from `first` on.
softpaint::ImageRgba rows_of(const softpaint::ImageRgba& image, std::size_t first) {
    return {image.width, image.height - first,
            std::vector<softpaint::Color32>(image.pixels.begin() + static_cast<std::ptrdiff_t>(first * image.width),
                                            image.pixels.end())};
}

// The drawing state a callback leaves until the renderer's reset: blending by the source's
// alpha, or sources written as they are.
const bool BLENDED = false, UNBLENDED = true;
void blending(const ImDrawList*, const ImDrawCmd* cmd) {
    // OpenGL 1.0's call, which every header declares.
    if (*static_cast<const bool*>(cmd->UserCallbackData))
        glBlendFunc(GL_ONE, GL_ZERO);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void draw(const Scene& s, void* tile, void* picture) {
    ImDrawList* back = ImGui::GetBackgroundDrawList();
    back->AddRectFilled({0, 0}, {640, 400}, IM_COL32(30, 34, 40, 255));
    // The same callback either way, told apart only by its data: the shapes after it are the
    // same triangles drawn in another state.
    back->AddCallback(blending, const_cast<bool*>(s.unblended ? &UNBLENDED : &BLENDED));
    for (int i = 0; i < 12; ++i)
        back->AddRectFilled({20.0f + 50 * i, 300}, {60.0f + 50 * i, 340}, IM_COL32(40 + 15 * i, 90, 140, 200), 6);
    back->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    back->AddRectFilled(s.box, {s.box.x + 80.3f, s.box.y + 45.6f}, s.box_colour, 4);
    back->AddRectFilled(s.corner, {s.corner.x + 6, s.corner.y + 6}, IM_COL32(250, 250, 250, 255));
    back->AddImage(tile, {470, 250}, {534, 282});
    // The same texture drawn texel for texel: a row left unwritten shows.
    back->AddImage(tile, {560, 250}, {560 + static_cast<float>(TILE_WIDTH), 250 + static_cast<float>(TILE_HEIGHT)});
    back->AddCallback(imgui_frame::opaque_picture, nullptr);
    back->AddImage(picture, s.picture, {s.picture.x + PICTURE_SIZE.x, s.picture.y + PICTURE_SIZE.y});
    back->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    if (s.halves) {
        back->AddCallback(imgui_frame::opaque_copy, nullptr);
        const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
        back->PrimReserve(6, 4);
        for (const ImVec2 p : {ImVec2{330, 230}, ImVec2{600, 230}, ImVec2{600, 360}, ImVec2{330, 360}})
            back->PrimWriteVtx(p, uv, s.halves_colour);
        const auto first = static_cast<ImDrawIdx>(back->_VtxCurrentIdx - 4);
        for (const int i : {0, 1, 2, 0, 1, 3}) back->PrimWriteIdx(static_cast<ImDrawIdx>(first + i));
        back->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    }
    ImGui::SetNextWindowPos({180, 60});
    ImGui::SetNextWindowSize({260, 160});
    ImGui::Begin("Panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted(s.label.c_str());
    ImGui::Button("OK");
    ImGui::End();
    if (s.overlay) {
        ImGui::SetNextWindowPos({120.5f, 150.5f});
        ImGui::SetNextWindowSize({200, 120});
        ImGui::SetNextWindowBgAlpha(0.6f);
        ImGui::Begin("Overlay", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::TextUnformatted("Over the rest");
        ImGui::End();
    }
    ImDrawList* front = ImGui::GetForegroundDrawList();
    front->AddCircleFilled(s.circle, 36, IM_COL32(240, 200, 60, 150));
    front->AddText({24, 360}, IM_COL32(255, 255, 255, 255), s.label.c_str());
}

// Each step drawn after the one before (in part), then again after a frame with another
// clear colour (which draws the whole frame, its texture made again whole); both pictures as
// the window shows them.
struct Steps final : App {
    // Frames of the first step before anything is kept, drawn whole by turns of the clear
    // colour: more than a window draws whole before it draws in part.
    static constexpr int SETTLING = 12;
    std::vector<Scene> scenes;
    std::vector<std::pair<softpaint::ImageRgba, softpaint::ImageRgba>>* pictures;
    int next = 0, now = 0;
    softpaint::ImageRgba in_part;
    void* tile = nullptr;
    softpaint::ImageRgba shown_tile;
    void* picture = nullptr;
    int shown_shade = 0;

    // Per step four frames: the step after the one before (read), the step with the other
    // clear colour, the step again (read), and the step unchanged.
    int phase() const { return now < SETTLING ? 3 : (now - SETTLING) % 4; }
    std::size_t step() const { return now < SETTLING ? 0 : static_cast<std::size_t>((now - SETTLING) / 4); }

    void logic(Frame&) override {
        now = next++;
        if (step() == scenes.size()) {
            close();
            return;
        }
        request_repaint();
    }
    void ui(Frame&) override {
        const Scene& scene = scenes[std::min(step(), scenes.size() - 1)];
        // Written before the frame that draws it: its changed rows alone after the step before,
        // whole in the frame that draws everything again.
        const softpaint::ImageRgba pixels = tile_pixels(scene);
        if (tile && phase() == 1) {
            free_texture(tile);
            tile = nullptr;
        }
        if (!tile) {
            tile = create_texture(pixels, {softpaint::Filter::nearest, softpaint::Filter::nearest});
        } else if (!(pixels.pixels == shown_tile.pixels)) {
            const bool top_same = std::equal(pixels.pixels.begin(), pixels.pixels.begin() + TILE_BAND * TILE_WIDTH,
                                             shown_tile.pixels.begin());
            const std::size_t first = top_same ? TILE_BAND : 0;
            update_texture(tile, 0, first, rows_of(pixels, first));
        }
        shown_tile = pixels;
        // A new picture of the same size is written over the old one, as the loupe's is.
        if (picture && phase() == 1) {
            free_texture(picture);
            picture = nullptr;
        }
        if (!picture) {
            picture = create_texture(picture_pixels(scene), {});
        } else if (scene.shade != shown_shade) {
            replace_texture(picture, true, picture_pixels(scene));
        }
        shown_shade = scene.shade;
        draw(scene, tile, picture);
    }
    void presented() override {
        if (now < SETTLING) return;
        if (phase() == 0) in_part = read_window_pixels();
        if (phase() == 2) pictures->push_back({in_part, read_window_pixels()});
    }
    void on_exit() override {
        if (tile) free_texture(tile);
        if (picture) free_texture(picture);
    }
    std::array<float, 4> clear_color() const override {
        const bool other = now < SETTLING ? now % 2 == 1 : phase() == 1;
        return other ? std::array<float, 4>{0.5f, 0.1f, 0.1f, 1} : std::array<float, 4>{0.05f, 0.05f, 0.05f, 1};
    }
};

class PartFrames : public ::testing::TestWithParam<Renderer> {};

TEST_P(PartFrames, EveryFrameDrawnInPartIsTheFrameDrawnWhole) {
    const auto with = [](const std::function<void(Scene&)>& change) {
        Scene scene;
        change(scene);
        return scene;
    };
    const std::vector<std::pair<std::string, Scene>> steps = {
        {"the same frame again", {}},
        {"a shape moved by half a pixel", with([](Scene& s) { s.box.x += 0.5f; })},
        {"its colour one level off", with([](Scene& s) {
             s.box.x += 0.5f;
             s.box_colour = IM_COL32(201, 80, 40, 255);
         })},
        {"a panel opened over the others", with([](Scene& s) { s.overlay = true; })},
        {"a longer label in two places", with([](Scene& s) {
             s.overlay = true;
             s.label = "Kelvara Zorva, a longer line";
         })},
        {"the panel closed", with([](Scene& s) { s.label = "Kelvara Zorva, a longer line"; })},
        {"a see-through circle moved over every layer", with([](Scene& s) { s.circle = {230.7f, 130.2f}; })},
        {"two changes in far corners", with([](Scene& s) {
             s.circle = {230.7f, 130.2f};
             s.corner = {620, 380};
         })},
        {"a texture's pixels written", with([](Scene& s) {
             s.tile = {200, 60, 60, 255};
             s.band = s.tile;
         })},
        {"a band of its rows written", with([](Scene& s) {
             s.tile = {200, 60, 60, 255};
             s.band = {20, 60, 220, 255};
         })},
        {"four changes in far places", with([](Scene& s) {
             s.corner = {620, 380};
             s.circle = {560, 60};
             s.box = {20, 200};
             s.band = {250, 250, 20, 255};
         })},
        {"an opaque picture's pixels written anew", with([](Scene& s) { s.shade = 1; })},
        {"a shape under it moved", with([](Scene& s) {
             s.shade = 1;
             s.box = {150.5f, 290.25f};
         })},
        {"the picture moved by a fraction of a pixel", with([](Scene& s) {
             s.shade = 1;
             s.picture = {101.6f, 249.3f};
         })},
        {"a see-through circle over the picture and its edge", with([](Scene& s) {
             s.shade = 2;
             s.circle = {110, 300};
         })},
        {"two overlapping halves drawn unblended", with([](Scene& s) { s.halves = true; })},
        {"their colour changed and a mark moved into the notch they leave", with([](Scene& s) {
             s.halves = true;
             s.halves_colour = IM_COL32(40, 160, 90, 255);
             s.corner = {462, 348};
         })},
        {"shapes drawn in another state", with([](Scene& s) { s.unblended = true; })},
        {"and in its own again", {}},
    };
    std::vector<std::pair<softpaint::ImageRgba, softpaint::ImageRgba>> pictures;
    const auto result = run({.title = "part frames", .width = 640, .height = 400}, GetParam(), [&] {
        auto app = std::make_unique<Steps>();
        for (const auto& [what, scene] : steps) app->scenes.push_back(scene);
        app->pictures = &pictures;
        return app;
    });
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(pictures.size(), steps.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(steps[i].first);
        const auto& [part, whole] = pictures[i];
        ASSERT_EQ(part.width, 640u) << "the window's pixels could not be read";
        ASSERT_EQ(part.height, 400u);
        ASSERT_EQ(whole.width, part.width);
        ASSERT_EQ(whole.height, part.height);
        std::size_t differing = 0;
        for (std::size_t p = 0; p < part.pixels.size(); ++p) differing += !(part.pixels[p] == whole.pixels[p]);
        if (differing) {
            zorva_test::save_for_a_look(part, "part-" + std::to_string(i));
            zorva_test::save_for_a_look(whole, "whole-" + std::to_string(i));
        }
        EXPECT_EQ(differing, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, PartFrames, ::testing::Values(Renderer::glow, Renderer::software),
                         [](const auto& info) { return info.param == Renderer::glow ? "OpenGL" : "painter"; });

}  // namespace
}  // namespace zorva::ui::shell::part_frames_window_test
