// One busy ImGui frame (widgets, text, images, clips) drawn twice from the same draw data:
// by Dear ImGui's OpenGL 3 backend into an offscreen framebuffer, read back, and by the
// software painter. Needs an X display with GLX (the tests run it under Xvfb, whose OpenGL
// is Mesa's llvmpipe).
#pragma once

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include "imgui_impl_opengl3.h"
#include "zorva/ui/paint/imgui_frame.h"
#include "zorva/ui/paint/softpaint.h"

namespace zorva_test::imgui_oracle {

namespace softpaint = zorva::ui::softpaint;

// The framebuffer, ImGui's display size, the viewport and the read-back all use this size, so one
// unit of draw data is one pixel in both pictures.
constexpr int WIDTH = 1600, HEIGHT = 1000;
constexpr softpaint::Color32 CLEAR{18, 20, 24, 255};

// A 200 × 120 opaque picture with sharp and smooth parts, straight alpha as OpenGL takes it.
inline softpaint::ImageRgba picture() {
    softpaint::ImageRgba img{200, 120, {}};
    img.pixels.resize(img.width * img.height);
    for (std::size_t y = 0; y < img.height; ++y)
        for (std::size_t x = 0; x < img.width; ++x) {
            // Integer division makes squares of 10 pixels: at y = 0, x = 9 gives 0 (green 40) and
            // x = 10 gives 1 (green 220).
            const bool check = ((x / 10) + (y / 10)) % 2;
            // The ramps reach both ends of the range: x = 0 gives red 0, x = 100 gives 128 and x =
            // 199 gives 255; blue does the same down the 120 rows.
            img.pixels[y * img.width + x] = {static_cast<std::uint8_t>(x * 255 / 199),
                                             static_cast<std::uint8_t>(check ? 220 : 40),
                                             static_cast<std::uint8_t>(y * 255 / 119), 255};
        }
    return img;
}

// Must run between ImGui::NewFrame and ImGui::Render. What it draws depends on `frame` just
// through the child's scroll position, so repeated frames settle to the same picture.
inline void ui(ImTextureID image, int frame) {
    ImGui::SetNextWindowPos({40, 40});
    ImGui::SetNextWindowSize({700, 560});
    ImGui::Begin("Library");
    ImGui::Text("Kelvara Zorva: 1,234 photos in 17 folders");
    ImGui::TextColored({1.0f, 0.7f, 0.2f, 1.0f}, "Three photos are missing from their folder");
    // The widgets take a pointer to their value and may write to it, so these are static and keep
    // their state from frame to frame.
    static bool flag = true;
    ImGui::Checkbox("Show rejected", &flag);
    static float exposure = 0.75f;
    ImGui::SliderFloat("Exposure", &exposure, -5.0f, 5.0f);
    static char title[64] = "Evening at the harbour";
    ImGui::InputText("Title", title, sizeof title);
    ImGui::ProgressBar(0.42f, {-1, 0}, "Importing 42 %");
    ImGui::Button("Import");
    ImGui::SameLine();
    ImGui::Button("Export");
    ImGui::Image(image, {300, 180});
    ImGui::SameLine();
    // The middle half of the texture, 100 × 60 texels, is stretched to 150 × 90 and tinted, with
    // the tint's alpha of 0.6 making an opaque picture translucent.
    ImGui::Image(image, {150, 90}, {0.25f, 0.25f}, {0.75f, 0.75f}, {1.0f, 0.8f, 0.8f, 0.6f});
    // A child region scrolled halfway: its rows are clipped at its edges.
    ImGui::BeginChild("rows", {0, 150}, true);
    for (int i = 0; i < 40; ++i) ImGui::Text("IMG_%04d.CR3   f/2.8   1/250 s   ISO %d", 1000 + i, 100 * (1 + i % 8));
    // ImGui applies a scroll request at the child's next BeginChild and limits it to the content
    // size it measured before. The request made in frame 1 therefore shows in frame 2, the one
    // that is kept.
    ImGui::SetScrollY(frame > 0 ? 200.0f : 0.0f);
    ImGui::EndChild();
    ImGui::End();

    ImGui::SetNextWindowPos({790, 80});
    ImGui::SetNextWindowSize({760, 400});
    ImGui::Begin("Develop");
    static const float curve[] = {0.0f, 0.1f, 0.3f, 0.55f, 0.7f, 0.8f, 0.86f, 0.9f, 0.93f, 0.96f, 1.0f};
    ImGui::PlotLines("Tone", curve, 11, 0, nullptr, 0.0f, 1.0f, {0, 120});
    ImGui::PlotHistogram("Levels", curve, 11, 0, nullptr, 0.0f, 1.0f, {0, 80});
    for (int i = 0; i < 8; ++i) {
        ImGui::ColorButton("swatch", {0.12f * i, 0.5f, 1.0f - 0.1f * i, 1.0f});
        ImGui::SameLine();
    }
    // The loop's last SameLine leaves the cursor on the swatches' row; this ends the row so that
    // the header starts below it.
    ImGui::NewLine();
    if (ImGui::CollapsingHeader("Lens corrections", ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::BulletText("Distortion 100");
        ImGui::BulletText("Vignetting 80");
    }
    // More lines than fit: the window clips them.
    for (int i = 0; i < 30; ++i) ImGui::Text("Adjustment %d of 30", i + 1);
    ImGui::End();

    // The background list is drawn behind the windows and the foreground list, used for the last
    // text, above them.
    ImDrawList* bg = ImGui::GetBackgroundDrawList();
    // The colours go clockwise from the upper left corner and are interpolated across the two
    // triangles.
    bg->AddRectFilledMultiColor({0, 620}, {1600, 1000}, IM_COL32(30, 40, 80, 255), IM_COL32(80, 30, 40, 255),
                                IM_COL32(20, 90, 40, 255), IM_COL32(10, 10, 10, 255));
    bg->AddRectFilled({800, 520}, {1100, 600}, IM_COL32(200, 60, 60, 128), 12.0f);
    bg->AddCircleFilled({1300, 560}, 50.0f, IM_COL32(60, 200, 120, 200));
    bg->AddCircle({1450, 560}, 45.0f, IM_COL32(255, 255, 255, 255), 0, 3.0f);
    bg->AddBezierCubic({60, 700}, {400, 620}, {700, 980}, {1000, 700}, IM_COL32(255, 220, 0, 255), 4.0f);
    bg->AddLine({1100, 650}, {1550, 950}, IM_COL32(0, 200, 255, 160), 2.5f);
    bg->AddImage(image, {1150, 700}, {1550, 940}, {0, 0}, {1, 1}, IM_COL32(255, 255, 255, 200));
    // A clip rectangle that cuts text and a shape mid-way.
    bg->PushClipRect({100, 800}, {420, 860});
    // Reaches past the clip rectangle on all four sides: 80 to 500 against 100 to 420 across, 780
    // to 900 against 800 to 860 down.
    bg->AddRectFilled({80, 780}, {500, 900}, IM_COL32(240, 240, 240, 90));
    bg->AddText({90, 820}, IM_COL32(255, 255, 255, 255), "Clipped caption text that runs past its rectangle");
    bg->PopClipRect();
    ImGui::GetForegroundDrawList()->AddText(ImGui::GetFont(), 26.0f, {500, 940}, IM_COL32(255, 255, 255, 230),
                                            "Kelvara Zorva, 1600 x 1000");
}

// A hidden window's OpenGL 3.3 context drawing into a framebuffer of WIDTH × HEIGHT.
class Oracle {
public:
    // Sets up in order of dependence: GLFW, context, framebuffer, ImGui, textures, frames. A
    // failure on the way stores a message and returns without throwing, so check error() before
    // calling anything that draws: no frame exists then.
    Oracle() {
        if (!glfwInit()) {
            error_ = "GLFW could not start";
            return;
        }
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        // The window's own size doesn't matter, because drawing goes to the framebuffer object.
        window_ = glfwCreateWindow(64, 64, "oracle", nullptr, nullptr);
        if (!window_) {
            error_ = "no OpenGL 3.3 context";
            return;
        }
        glfwMakeContextCurrent(window_);
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(1, &colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, colour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, WIDTH, HEIGHT);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            error_ = "the offscreen framebuffer is incomplete";
            return;
        }
        renderer_ = reinterpret_cast<const char*>(glGetString(GL_RENDERER));

        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = {static_cast<float>(WIDTH), static_cast<float>(HEIGHT)};
        io.DeltaTime = 1.0f / 60.0f;
        ImGui_ImplOpenGL3_Init("#version 330");
        ImGui_ImplOpenGL3_NewFrame();  // makes the font texture
        // Read after the backend's NewFrame, which sets it. Read earlier, it would not yet name
        // the font texture, and the painter's ids below are derived from it.
        font_ = io.Fonts->TexID;

        const auto pic = picture();
        glGenTextures(1, &image_);
        glBindTexture(GL_TEXTURE_2D, image_);
        // OpenGL's default minifying filter wants mipmaps. With level 0 alone uploaded, the
        // texture would be incomplete without this line.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Linear filtering at the border would otherwise mix in texels from the opposite edge.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(pic.width), static_cast<GLsizei>(pic.height), 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, pic.pixels.data());
        // The backend's texture id is the OpenGL name cast to a pointer-sized value; the draw
        // commands carry it and the backend casts it back to bind it.
        const ImTextureID image_id = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(image_));

        // The painter gets the same two textures under ids from texture_id. primitives_of is given
        // the same font_ when the frame is converted, so the two sides have to agree on it.
        softpaint::TexturesDelta delta;
        delta.set.push_back({zorva::ui::imgui_frame::texture_id(font_, font_),
                             {zorva::ui::imgui_frame::font_atlas(io), {}, std::nullopt}});
        // A copy, since the painter takes premultiplied colours while the picture uploaded to
        // OpenGL has straight alpha.
        auto premultiplied = std::make_shared<softpaint::ImageRgba>(pic);
        for (auto& p : premultiplied->pixels)
            p = zorva::ui::imgui_frame::premultiplied(IM_COL32(p.r, p.g, p.b, p.a));
        delta.set.push_back({zorva::ui::imgui_frame::texture_id(image_id, font_), {premultiplied, {}, std::nullopt}});
        textures_.apply(std::move(delta));

        // The first frames settle the windows' layout; the last one is kept.
        for (int frame = 0; frame < 3; ++frame) {
            ImGui_ImplOpenGL3_NewFrame();
            ImGui::NewFrame();
            ui(image_id, frame);
            // The draw data stays valid until the next NewFrame. No frame is started after the
            // last one, so each draw method works from the same data.
            ImGui::Render();
        }
    }
    // Undoes as much as the constructor managed: the ImGui context exists once the framebuffer is
    // complete. The backend deletes its OpenGL objects, so it must shut down before the window
    // takes the OpenGL context away.
    ~Oracle() {
        if (ImGui::GetCurrentContext()) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui::DestroyContext();
        }
        if (window_) glfwDestroyWindow(window_);
        glfwTerminate();
    }
    // A copy would destroy the same window and ImGui context a second time.
    Oracle(const Oracle&) = delete;
    Oracle& operator=(const Oracle&) = delete;

    // Empty when all is well.
    const std::string& error() const { return error_; }
    const std::string& renderer() const { return renderer_; }
    // Requires an empty error(), as there is nothing to dereference before a frame was rendered.
    const ImDrawData& draw_data() const { return *ImGui::GetDrawData(); }

    // The frame drawn by OpenGL and read back, rows from the top.
    softpaint::ImageRgba draw_gl() {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, WIDTH, HEIGHT);
        glClearColor(CLEAR.r / 255.0f, CLEAR.g / 255.0f, CLEAR.b / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        softpaint::ImageRgba out{WIDTH, HEIGHT, std::vector<softpaint::Color32>(std::size_t{WIDTH} * HEIGHT)};
        rows_.resize(out.pixels.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, rows_.data());
        // OpenGL's row 0 is the bottom one, so the rows are turned over: y = 0 comes from row 999
        // and y = 999 from row 0.
        for (std::size_t y = 0; y < HEIGHT; ++y)
            std::copy_n(rows_.begin() + static_cast<std::ptrdiff_t>((HEIGHT - 1 - y) * WIDTH), WIDTH,
                        out.pixels.begin() + static_cast<std::ptrdiff_t>(y * WIDTH));
        return out;
    }

    // The same frame by the software painter, from cloning the draw lists on.
    softpaint::ImageRgba draw_software(unsigned threads = 0) {
        // Converted anew on each call, so a measured time includes the conversion.
        const auto prims = zorva::ui::imgui_frame::primitives_of(*ImGui::GetDrawData(), font_);
        return softpaint::paint(prims, textures_, WIDTH, HEIGHT, CLEAR, 1.0f, threads);
    }

    // The frame's part within [x0, x1) × [y0, y1) (pixels from the top left) drawn again over
    // the frame OpenGL drew last, as a window drawing only what changed does: cleared in a
    // scissor box, every clip narrowed to it; finished, not read back.
    void draw_gl_part(int x0, int y0, int x1, int y1) {
        // The clip rectangles are narrowed in the shared draw data itself and put back at the end;
        // otherwise later calls would draw just this part.
        ImDrawData& data = *ImGui::GetDrawData();
        std::vector<ImVec4> clips;
        for (int i = 0; i < data.CmdListsCount; ++i)
            for (ImDrawCmd& cmd : data.CmdLists[i]->CmdBuffer) {
                clips.push_back(cmd.ClipRect);
                // The intersection with the part: a clip from 40 to 740 and a part from 600 to 900
                // give 600 to 740. Without overlap, as with a part from 800 to 900, the right edge
                // (740) ends up left of the left one (800).
                cmd.ClipRect = {std::max(cmd.ClipRect.x, static_cast<float>(x0)), std::max(cmd.ClipRect.y, static_cast<float>(y0)),
                                std::min(cmd.ClipRect.z, static_cast<float>(x1)), std::min(cmd.ClipRect.w, static_cast<float>(y1))};
            }
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, WIDTH, HEIGHT);
        glEnable(GL_SCISSOR_TEST);
        // OpenGL counts from the bottom: y0 = 100 and y1 = 300 become a box starting at 700 and
        // 200 high.
        glScissor(x0, HEIGHT - y1, x1 - x0, y1 - y0);
        glClearColor(CLEAR.r / 255.0f, CLEAR.g / 255.0f, CLEAR.b / 255.0f, 1.0f);
        // Clearing obeys the scissor box, so pixels outside the part keep what draw_gl left there.
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(&data);
        // The backend restores the scissor state it found, which is enabled. Left on, it would
        // confine the next draw_gl's clear to this part.
        glDisable(GL_SCISSOR_TEST);
        // Waits until the drawing is done, which no read-back forces here.
        glFinish();
        std::size_t at = 0;
        // Visits the commands in the same order as the first loop, so `at` matches each clip to
        // its command.
        for (int i = 0; i < data.CmdListsCount; ++i)
            for (ImDrawCmd& cmd : data.CmdLists[i]->CmdBuffer) cmd.ClipRect = clips[at++];
    }

    // The same part painted by the software painter, every clip narrowed to it.
    softpaint::ImageRgba draw_software_part(int x0, int y0, int x1, int y1) {
        // These primitives are this call's own, so their clips can be narrowed without restoring
        // anything.
        auto prims = zorva::ui::imgui_frame::primitives_of(*ImGui::GetDrawData(), font_);
        for (auto& prim : prims) {
            prim.min_x = std::max(prim.min_x, static_cast<float>(x0));
            prim.min_y = std::max(prim.min_y, static_cast<float>(y0));
            prim.max_x = std::min(prim.max_x, static_cast<float>(x1));
            prim.max_y = std::min(prim.max_y, static_cast<float>(y1));
        }
        // The result has the full frame's size, not the part's, so its pixels compare at the same
        // positions as draw_gl's.
        return softpaint::paint(prims, textures_, WIDTH, HEIGHT, CLEAR, 1.0f);
    }

private:
    std::string error_, renderer_;
    GLFWwindow* window_ = nullptr;
    GLuint fbo_ = 0, colour_ = 0, image_ = 0;
    ImTextureID font_ = nullptr;
    softpaint::TextureStore textures_;
    // The read-back buffer, kept between calls so that draw_gl need not allocate it each time.
    std::vector<softpaint::Color32> rows_;
};

// The share of pixels whose channels all lie within `levels` of the other picture's.
inline double share_within(const softpaint::ImageRgba& a, const softpaint::ImageRgba& b, int levels) {
    // Pictures of different sizes, or empty ones, count as wholly different; this also keeps the
    // division below from dividing by zero.
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 0.0;
    std::size_t close = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const auto& p = a.pixels[i];
        const auto& q = b.pixels[i];
        // The channels are promoted to int, so differences may be negative before abs. With levels
        // = 2, 100 against 102 passes and 100 against 103 fails, and one failing channel rules out
        // the pixel.
        close += std::abs(p.r - q.r) <= levels && std::abs(p.g - q.g) <= levels && std::abs(p.b - q.b) <= levels &&
                 std::abs(p.a - q.a) <= levels;
    }
    return static_cast<double>(close) / static_cast<double>(a.pixels.size());
}

}  // namespace zorva_test::imgui_oracle
