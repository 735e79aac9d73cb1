#include <algorithm>
#include <chrono>
#include <limits>

// It asks the GL header for its extension prototypes: before anything includes that header.
#define GL_GLEXT_PROTOTYPES
#include "shell/window_state.h"

#include "imgui_impl_opengl3.h"
#include "zorva/ui/paint/imgui_frame.h"

// On a software OpenGL, which of the two renderers puts a frame's damage on screen sooner is a
// matter of the machine: a frame of the shell's own (panels of text, controls, a picture) at
// the window's size is drawn whole once, then the part one slider changes is drawn again by
// OpenGL, as a frame drawn in part is, and painted by the software painter, as it paints one.
// In a GUI context of its own, so that the application's starts untouched.
namespace zorva::ui::shell {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int TRIES = 4;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The frame, and the slider's rectangle in pixels.
PixelRect lay_out_trial(ImTextureID picture) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({20, 20});
    ImGui::SetNextWindowSize({640, 520});
    ImGui::Begin("Library", nullptr, ImGuiWindowFlags_NoSavedSettings);
    for (int i = 0; i < 18; ++i) ImGui::Text("IMG_%04d.CR3   f/2.8   1/250 s   ISO %d", 1000 + i, 100 * (1 + i % 8));
    ImGui::Button("Import");
    ImGui::SameLine();
    ImGui::Button("Export");
    ImGui::Image(picture, {300, 180});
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
    return slider;
}

struct Target {
    GLuint framebuffer = 0, pixels = 0, picture = 0;
    ~Target() {
        if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
        if (pixels) glDeleteTextures(1, &pixels);
        if (picture) glDeleteTextures(1, &picture);
    }
};

// OpenGL's best time for the part, drawn into a framebuffer of its own after the whole frame.
double opengl_ms(ImDrawData& data, const PixelRect& part, int fw, int fh, Target& target) {
    glGenTextures(1, &target.pixels);
    glBindTexture(GL_TEXTURE_2D, target.pixels);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, fw, fh, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    glGenFramebuffers(1, &target.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.pixels, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return -1;
    glViewport(0, 0, fw, fh);
    glClearColor(0.07f, 0.08f, 0.09f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(&data);
    glFinish();
    std::vector<ImVec4> clips;
    for (int i = 0; i < data.CmdListsCount; ++i)
        for (const ImDrawCmd& cmd : data.CmdLists[i]->CmdBuffer) clips.push_back(cmd.ClipRect);
    double best = std::numeric_limits<double>::infinity();
    for (int t = 0; t < TRIES; ++t) {
        const auto start = Clock::now();
        glEnable(GL_SCISSOR_TEST);
        glScissor(part.x0, fh - part.y1, part.x1 - part.x0, part.y1 - part.y0);
        glClear(GL_COLOR_BUFFER_BIT);
        narrow_clips(data, part, fh);
        ImGui_ImplOpenGL3_RenderDrawData(&data);
        glFinish();
        best = std::min(best, ms_since(start));
        std::size_t at = 0;
        for (int i = 0; i < data.CmdListsCount; ++i)
            for (ImDrawCmd& cmd : data.CmdLists[i]->CmdBuffer) cmd.ClipRect = clips[at++];
    }
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return best;
}

// The painter's best time for the part, its clips narrowed to it as a frame painted in part.
double painter_ms(const ImDrawData& data, const PixelRect& part, int fw, int fh, ImTextureID font,
                  ImTextureID picture, const softpaint::ImageRgba& picture_pixels) {
    ImGuiIO& io = ImGui::GetIO();
    softpaint::TextureStore store;
    softpaint::TexturesDelta delta;
    delta.set.push_back({imgui_frame::texture_id(font, font),
                         {imgui_frame::font_atlas(io), {softpaint::Filter::linear, softpaint::Filter::linear}, std::nullopt}});
    delta.set.push_back({imgui_frame::texture_id(picture, font),
                         {std::make_shared<softpaint::ImageRgba>(picture_pixels), {}, std::nullopt}});
    store.apply(std::move(delta));
    double best = std::numeric_limits<double>::infinity();
    for (int t = 0; t < TRIES; ++t) {
        const auto start = Clock::now();
        auto prims = imgui_frame::primitives_of(data, font);
        for (auto& prim : prims) {
            prim.min_x = std::max(prim.min_x, static_cast<float>(part.x0));
            prim.min_y = std::max(prim.min_y, static_cast<float>(part.y0));
            prim.max_x = std::min(prim.max_x, static_cast<float>(part.x1));
            prim.max_y = std::min(prim.max_y, static_cast<float>(part.y1));
        }
        const auto painted = softpaint::paint(prims, store, static_cast<std::size_t>(fw), static_cast<std::size_t>(fh),
                                              {18, 20, 23, 255}, 1);
        if (painted.pixels.empty()) return -1;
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
            softpaint::ImageRgba pixels{200, 120, {}};
            for (std::size_t y = 0; y < pixels.height; ++y)
                for (std::size_t x = 0; x < pixels.width; ++x)
                    pixels.pixels.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 2),
                                             static_cast<std::uint8_t>((x / 10 + y / 10) % 2 ? 220 : 40), 255});
            glGenTextures(1, &target.picture);
            glBindTexture(GL_TEXTURE_2D, target.picture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 200, 120, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.pixels.data());
            const auto picture = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(target.picture));
            ImGui_ImplOpenGL3_NewFrame();
            const PixelRect part = lay_out_trial(picture);
            ImDrawData& data = *ImGui::GetDrawData();
            const double gl = opengl_ms(data, part, fw, fh, target);
            const double painter = painter_ms(data, part, fw, fh, io.Fonts->TexID, picture, pixels);
            if (gl >= 0 && painter >= 0) out = TrialTimes{gl, painter};
        }
        ImGui_ImplOpenGL3_Shutdown();
    }
    ImGui::DestroyContext(trial);
    ImGui::SetCurrentContext(before);
    return out;
}

}  // namespace zorva::ui::shell
