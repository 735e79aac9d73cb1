#include <algorithm>
#include <chrono>
#include <limits>

// It asks the GL header for its extension prototypes: before anything includes that header.
#define GL_GLEXT_PROTOTYPES
#include "shell/window_state.h"

#include "imgui_impl_opengl3.h"
#include "zorva/ui/paint/imgui_frame.h"

// On a software OpenGL, which of the two renderers puts a frame's damage on screen sooner is a
// matter of the machine: a frame of the shell's own (panels of text, controls, and a loupe's
// picture over most of the window, as a develop session shows) at the window's size is drawn
// whole once; then the frame a slider's new value brings (the slider and a new picture) is
// written and drawn again by OpenGL, as a frame drawn in part is, and copied and painted again
// in place by the software painter, as it paints one. Without the picture the trial timed the
// slider alone, where the painter wins, and chose it for windows whose new pictures it then
// painted at half OpenGL's speed.
// In a GUI context of its own, so that the application's starts untouched.
namespace zorva::ui::shell {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int TRIES = 4;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The picture's place: what a loupe beside a tools column leaves of the window.
PixelRect picture_place(int fw, int fh) {
    return {fw * 13 / 100, fh * 3 / 100, fw - fw / 200, fh - fh * 6 / 100};
}

// The picture's size: a render's, a little larger than its place (whole blocks of 64 pixels).
std::pair<int, int> picture_size(const PixelRect& place) {
    const auto blocks = [](int v) { return (v + 63) / 64 * 64; };
    return {blocks(place.x1 - place.x0), blocks(place.y1 - place.y0)};
}

struct Parts {
    PixelRect slider, picture;
};

// The frame, and its parts in pixels. The picture is drawn unblended, as the loupe draws one.
Parts lay_out_trial(ImTextureID picture, int fw, int fh) {
    ImGui::NewFrame();
    const PixelRect place = picture_place(fw, fh);
    ImDrawList* ground = ImGui::GetBackgroundDrawList();
    ground->AddCallback(imgui_frame::opaque_copy, nullptr);
    ground->AddImage(picture, {static_cast<float>(place.x0), static_cast<float>(place.y0)},
                     {static_cast<float>(place.x1), static_cast<float>(place.y1)});
    ground->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    ImGui::SetNextWindowPos({20, 20});
    ImGui::SetNextWindowSize({640, 520});
    ImGui::Begin("Library", nullptr, ImGuiWindowFlags_NoSavedSettings);
    for (int i = 0; i < 18; ++i) ImGui::Text("IMG_%04d.CR3   f/2.8   1/250 s   ISO %d", 1000 + i, 100 * (1 + i % 8));
    ImGui::Button("Import");
    ImGui::SameLine();
    ImGui::Button("Export");
    ImGui::End();
    ImGui::SetNextWindowPos({700, 20});
    ImGui::SetNextWindowSize({420, 520});
    ImGui::Begin("Develop", nullptr, ImGuiWindowFlags_NoSavedSettings);
    static float values[8] = {};
    PixelRect slider;
    for (int i = 0; i < 8; ++i) {
        ImGui::PushID(i);
        ImGui::SliderFloat("##value", &values[i], -5.0f, 5.0f);
        if (i == 0) {
            const ImVec2 low = ImGui::GetItemRectMin(), high = ImGui::GetItemRectMax();
            slider = {static_cast<int>(low.x) - 2, static_cast<int>(low.y) - 2, static_cast<int>(high.x) + 2,
                      static_cast<int>(high.y) + 2};
        }
        ImGui::PopID();
    }
    ImGui::End();
    ImGui::Render();
    return {slider, place};
}

struct Target {
    GLuint picture = 0;
    PartFrames frames;
    UploadBuffers uploads;
    ~Target() {
        uploads.release();
        frames.release();
        if (picture) glDeleteTextures(1, &picture);
    }
};

// OpenGL's best time for the slider's frame: the new picture written and the parts drawn into
// a kept framebuffer of the window's size, as a window drawing in part draws them, after the
// whole frame.
double opengl_ms(ImDrawData& data, const Parts& parts, int fw, int fh, const softpaint::ImageRgba& picture,
                 Target& target) {
    if (!target.frames.ready(fw, fh)) return -1;
    const std::array<float, 4> clear{0.07f, 0.08f, 0.09f, 1};
    const auto render = [](ImDrawData& d) { ImGui_ImplOpenGL3_RenderDrawData(&d); };
    const PixelRect whole{0, 0, fw, fh};
    if (!draw_part(target.frames, data, std::span(&whole, 1), fw, fh, clear, render)) return -1;
    glFinish();
    const PixelRect damage[] = {parts.slider, parts.picture};
    double best = std::numeric_limits<double>::infinity();
    for (int t = 0; t < TRIES; ++t) {
        const auto start = Clock::now();
        glBindTexture(GL_TEXTURE_2D, target.picture);
        gl_write_part(target.uploads, 0, 0, picture.width, picture.height, picture.pixels.data());
        if (!draw_part(target.frames, data, damage, fw, fh, clear, render)) return -1;
        glFinish();
        best = std::min(best, ms_since(start));
    }
    return best;
}

// The painter's best time for the slider's frame: the new picture copied in, as a texture
// written anew, and the frame kept painted again in place within the parts' bounds, its clips
// narrowed to them, as a frame painted in part.
double painter_ms(const ImDrawData& data, const Parts& parts, int fw, int fh, ImTextureID font, ImTextureID picture,
                  const softpaint::ImageRgba& picture_pixels) {
    ImGuiIO& io = ImGui::GetIO();
    softpaint::TextureStore store;
    const auto picture_id = imgui_frame::texture_id(picture, font);
    softpaint::TexturesDelta delta;
    delta.set.push_back({imgui_frame::texture_id(font, font),
                         {imgui_frame::font_atlas(io), {softpaint::Filter::linear, softpaint::Filter::linear}, std::nullopt}});
    delta.set.push_back({picture_id, {std::make_shared<softpaint::ImageRgba>(picture_pixels), {}, std::nullopt}});
    store.apply(std::move(delta));
    constexpr softpaint::Color32 GROUND{18, 20, 23, 255};
    softpaint::ImageRgba kept = softpaint::paint(imgui_frame::primitives_of(data, font), store, static_cast<std::size_t>(fw),
                                                 static_cast<std::size_t>(fh), GROUND, 1);
    if (kept.pixels.empty()) return -1;
    const PixelRect bounds = bounding(parts.slider, parts.picture);
    double best = std::numeric_limits<double>::infinity();
    for (int t = 0; t < TRIES; ++t) {
        const auto start = Clock::now();
        softpaint::TexturesDelta written;
        written.set.push_back({picture_id, {std::make_shared<softpaint::ImageRgba>(picture_pixels), {}, std::nullopt}});
        store.apply(std::move(written));
        auto prims = imgui_frame::primitives_of(data, font);
        for (auto& prim : prims) {
            prim.min_x = std::max(prim.min_x, static_cast<float>(bounds.x0));
            prim.min_y = std::max(prim.min_y, static_cast<float>(bounds.y0));
            prim.max_x = std::min(prim.max_x, static_cast<float>(bounds.x1));
            prim.max_y = std::min(prim.max_y, static_cast<float>(bounds.y1));
        }
        if (!softpaint::repaint(prims, store, kept, painter_region(bounds, fw, fh), GROUND, 1)) return -1;
        best = std::min(best, ms_since(start));
    }
    return best;
}

}  // namespace

std::optional<TrialTimes> time_damaged_frame(int fw, int fh) {
    if (fw <= 0 || fh <= 0) return std::nullopt;
    ImGuiContext* before = ImGui::GetCurrentContext();
    ImGuiContext* trial = ImGui::CreateContext();
    ImGui::SetCurrentContext(trial);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {static_cast<float>(fw), static_cast<float>(fh)};
    io.DisplayFramebufferScale = {1, 1};
    io.DeltaTime = 1.0f / 60;
    std::optional<TrialTimes> out;
    if (ImGui_ImplOpenGL3_Init("#version 330")) {
        {
            Target target;
            const auto [pw, ph] = picture_size(picture_place(fw, fh));
            softpaint::ImageRgba pixels{static_cast<std::size_t>(pw), static_cast<std::size_t>(ph), {}};
            pixels.pixels.reserve(pixels.width * pixels.height);
            for (std::size_t y = 0; y < pixels.height; ++y)
                for (std::size_t x = 0; x < pixels.width; ++x)
                    pixels.pixels.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 2),
                                             static_cast<std::uint8_t>((x / 10 + y / 10) % 2 ? 220 : 40), 255});
            glGenTextures(1, &target.picture);
            glBindTexture(GL_TEXTURE_2D, target.picture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            gl_write_whole(target.uploads, pixels.width, pixels.height, pixels.pixels.data());
            const auto picture = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(target.picture));
            ImGui_ImplOpenGL3_NewFrame();
            const Parts parts = lay_out_trial(picture, fw, fh);
            ImDrawData& data = *ImGui::GetDrawData();
            const double gl = opengl_ms(data, parts, fw, fh, pixels, target);
            const double painter = painter_ms(data, parts, fw, fh, io.Fonts->TexID, picture, pixels);
            if (gl >= 0 && painter >= 0) out = TrialTimes{gl, painter};
        }
        ImGui_ImplOpenGL3_Shutdown();
    }
    ImGui::DestroyContext(trial);
    ImGui::SetCurrentContext(before);
    return out;
}

}  // namespace zorva::ui::shell
