#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

// It asks the GL header for its extension prototypes: before anything includes that header.
#define GL_GLEXT_PROTOTYPES
#include "shell/window_state.h"
#include "zorva/ui/paint/imgui_frame.h"

// Frames that draw only what changed. A software OpenGL (llvmpipe) spends a window's frame
// filling every pixel of every layer, most of them as they were. There the frame is kept, and
// a frame clears and draws only where it changes: in the back buffer itself where only those
// rectangles are then put on screen (no swap loses its pixels), else in a framebuffer of the
// window's own, copied whole to the back buffer and swapped. A GPU draws every frame whole.
namespace zorva::ui::shell {

bool software_opengl() {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
}

void PartFrames::release() {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (pixels) glDeleteTextures(1, &pixels);
    framebuffer = pixels = 0;
    width = height = 0;
    holds_frame = false;
}

bool PartFrames::ready(int w, int h) {
    if (in_back) {
        // A new size gives the window a new back buffer, whose pixels are undefined.
        if (w != width || h != height) holds_frame = false;
        width = w;
        height = h;
        return w > 0 && h > 0;
    }
    if (framebuffer && w == width && h == height) return true;
    release();
    if (w <= 0 || h <= 0) return false;
    GLint texture_was = 0, framebuffer_was = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_was);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer_was);
    // Laid out as the window's own pixels (blue first): llvmpipe then copies it to the back
    // buffer as memory and draws into it with the programs it made for the window.
    glGenTextures(1, &pixels);
    glBindTexture(GL_TEXTURE_2D, pixels);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pixels, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer_was));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_was));
    if (!complete) {
        release();
        return false;
    }
    width = w;
    height = h;
    return true;
}

void narrow_clips(ImDrawData& data, const PixelRect& part, int framebuffer_height) {
    const ImVec2 place = data.DisplayPos, scale = data.FramebufferScale;
    // The part in OpenGL's rows, which count from the bottom.
    const int part_bottom = framebuffer_height - part.y1, part_top = framebuffer_height - part.y0;
    for (int i = 0; i < data.CmdListsCount; ++i) {
        for (ImDrawCmd& cmd : data.CmdLists[i]->CmdBuffer) {
            if (cmd.UserCallback) continue;
            // The scissor box the OpenGL backend makes of the clip, rounded as it rounds it.
            const ImVec2 low((cmd.ClipRect.x - place.x) * scale.x, (cmd.ClipRect.y - place.y) * scale.y);
            const ImVec2 high((cmd.ClipRect.z - place.x) * scale.x, (cmd.ClipRect.w - place.y) * scale.y);
            if (high.x <= low.x || high.y <= low.y) continue;  // drawn nowhere
            const int x = static_cast<int>(low.x), y = static_cast<int>(static_cast<float>(framebuffer_height) - high.y);
            const int width = static_cast<int>(high.x - low.x), height = static_cast<int>(high.y - low.y);
            const int x0 = std::max(x, part.x0), x1 = std::min(x + width, part.x1);
            const int y0 = std::max(y, part_bottom), y1 = std::min(y + height, part_top);
            if (x1 <= x0 || y1 <= y0) {
                cmd.ClipRect = {place.x, place.y, place.x, place.y};
                continue;
            }
            // A clip the backend rounds to exactly that box: a quarter of a pixel inside each
            // edge it truncates towards, which no rounding of the scaling can move across.
            const float left = static_cast<float>(x0) + 0.25f, right = static_cast<float>(x1) + 0.5f;
            const float bottom = static_cast<float>(framebuffer_height - y0) - 0.25f;
            const float top = static_cast<float>(framebuffer_height - y1) - 0.5f;
            cmd.ClipRect = {left / scale.x + place.x, top / scale.y + place.y, right / scale.x + place.x,
                            bottom / scale.y + place.y};
        }
    }
}

namespace {

// The scissor box the OpenGL backend makes of a command's clip, in the frame's rows from the top.
PixelRect scissor_of(const ImDrawCmd& cmd, const ImDrawData& data, int framebuffer_height) {
    const ImVec2 place = data.DisplayPos, scale = data.FramebufferScale;
    const ImVec2 low((cmd.ClipRect.x - place.x) * scale.x, (cmd.ClipRect.y - place.y) * scale.y);
    const ImVec2 high((cmd.ClipRect.z - place.x) * scale.x, (cmd.ClipRect.w - place.y) * scale.y);
    if (high.x <= low.x || high.y <= low.y) return {};
    const int x = static_cast<int>(low.x), bottom = static_cast<int>(static_cast<float>(framebuffer_height) - high.y);
    const int width = static_cast<int>(high.x - low.x), height = static_cast<int>(high.y - low.y);
    return {x, framebuffer_height - (bottom + height), x + width, framebuffer_height - bottom};
}

PixelRect intersection(const PixelRect& a, const PixelRect& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// The pixels an axis-aligned quad (two triangles) certainly covers: those whose centres lie
// inside it by more than the rasteriser's snapping of its corners can move an edge.
std::optional<PixelRect> quad_pixels(const ImDrawList& list, const ImDrawCmd& cmd, const ImDrawData& data) {
    if (cmd.ElemCount != 6) return std::nullopt;
    std::array<ImVec2, 6> corner;
    for (unsigned i = 0; i < 6; ++i) {
        const auto index = list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i)] + cmd.VtxOffset;
        if (index >= static_cast<unsigned>(list.VtxBuffer.Size)) return std::nullopt;
        const ImVec2 p = list.VtxBuffer[static_cast<int>(index)].pos;
        corner[i] = {(p.x - data.DisplayPos.x) * data.FramebufferScale.x, (p.y - data.DisplayPos.y) * data.FramebufferScale.y};
    }
    float x0 = corner[0].x, x1 = x0, y0 = corner[0].y, y1 = y0;
    for (const ImVec2& c : corner) {
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x), y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    }
    // Each triangle three corners of the box, leaving out opposite ones: the two halves of
    // the box on either side of a diagonal.
    std::array<int, 2> left_out{};
    for (std::size_t t = 0; t < 2; ++t) {
        unsigned seen = 0;
        for (std::size_t i = 3 * t; i < 3 * t + 3; ++i) {
            const ImVec2 c = corner[i];
            if ((c.x != x0 && c.x != x1) || (c.y != y0 && c.y != y1)) return std::nullopt;
            seen |= 1u << ((c.x == x1 ? 1 : 0) | (c.y == y1 ? 2 : 0));
        }
        if (std::popcount(seen) != 3) return std::nullopt;
        left_out[t] = std::countr_zero(~seen & 0xfu);
    }
    if ((left_out[0] ^ left_out[1]) != 3 || x1 <= x0 || y1 <= y0) return std::nullopt;
    constexpr float MARGIN = 1.0f / 16;
    const auto first = [](float edge) { return static_cast<int>(std::ceil(edge - 0.5f + MARGIN)); };
    const auto past = [](float edge) { return static_cast<int>(std::floor(edge - 0.5f - MARGIN)) + 1; };
    PixelRect r{first(x0), first(y0), past(x1), past(y1)};
    if (r.empty()) return std::nullopt;
    return r;
}

// Which callbacks leave the commands after them written without blending.
bool writes_unblended(ImDrawCallback callback) {
    return callback == imgui_frame::opaque_copy || callback == imgui_frame::opaque_picture;
}

}  // namespace

std::optional<Occluder> largest_occluder(const ImDrawData& data, const PixelRect& part, int framebuffer_height) {
    std::optional<Occluder> best;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        bool unblended = false;
        for (int c = 0; c < list.CmdBuffer.Size; ++c) {
            const ImDrawCmd& cmd = list.CmdBuffer[c];
            if (cmd.UserCallback) {
                // Any other callback may set blending again.
                unblended = writes_unblended(cmd.UserCallback);
                continue;
            }
            if (!unblended) continue;
            const auto quad = quad_pixels(list, cmd, data);
            if (!quad) continue;
            const PixelRect covers = intersection(intersection(*quad, scissor_of(cmd, data, framebuffer_height)), part);
            if (!covers.empty() && (!best || covers.area() > best->covers.area())) best = Occluder{l, c, covers};
        }
    }
    return best;
}

std::vector<PixelRect> around(const PixelRect& part, const PixelRect& inner) {
    std::vector<PixelRect> out = {{part.x0, part.y0, part.x1, inner.y0},
                                  {part.x0, inner.y1, part.x1, part.y1},
                                  {part.x0, inner.y0, inner.x0, inner.y1},
                                  {inner.x1, inner.y0, part.x1, inner.y1}};
    std::erase_if(out, [](const PixelRect& r) { return r.empty(); });
    return out;
}

void hide_below(ImDrawData& data, const Occluder& occluder) {
    const ImVec2 place = data.DisplayPos;
    for (int l = 0; l <= occluder.list && l < data.CmdListsCount; ++l) {
        ImDrawList& list = *data.CmdLists[l];
        const int end = l == occluder.list ? occluder.command : list.CmdBuffer.Size;
        for (int c = 0; c < end; ++c)
            if (!list.CmdBuffer[c].UserCallback) list.CmdBuffer[c].ClipRect = {place.x, place.y, place.x, place.y};
    }
}

std::optional<std::vector<PixelRect>> draw_part(PartFrames& frames, ImDrawData& data, std::span<const PixelRect> parts,
                                                int fw, int fh, const std::array<float, 4>& clear,
                                                const std::function<void(ImDrawData&)>& render) {
    if (!frames.ready(fw, fh)) return std::nullopt;
    std::vector<PixelRect> drawn(parts.begin(), parts.end());
    const PixelRect window{0, 0, fw, fh};
    if (!frames.holds_frame) drawn = {window};
    // A frame drawn whole draws every layer: the plain drawing that frames drawn in part are
    // held to.
    const bool whole = drawn.size() == 1 && drawn.front() == window;
    frames.holds_frame = true;
    glBindFramebuffer(GL_FRAMEBUFFER, frames.framebuffer);
    glViewport(0, 0, fw, fh);
    // Each part narrows the clips the frame was laid out with.
    std::vector<ImVec4> clips;
    for (int i = 0; i < data.CmdListsCount; ++i)
        for (const ImDrawCmd& cmd : data.CmdLists[i]->CmdBuffer) clips.push_back(cmd.ClipRect);
    const auto restore_clips = [&] {
        std::size_t at = 0;
        for (int i = 0; i < data.CmdListsCount; ++i)
            for (ImDrawCmd& cmd : data.CmdLists[i]->CmdBuffer) cmd.ClipRect = clips[at++];
    };
    glEnable(GL_SCISSOR_TEST);
    glClearColor(clear[0] * clear[3], clear[1] * clear[3], clear[2] * clear[3], clear[3]);
    // Under an opaque layer's command that covers most of a part (the loupe's picture) nothing
    // drawn before it shows: there the layers below are skipped, not blended and covered.
    const auto draw = [&](const PixelRect& part, const std::optional<Occluder>& above) {
        glScissor(part.x0, fh - part.y1, part.x1 - part.x0, part.y1 - part.y0);
        if (!above) glClear(GL_COLOR_BUFFER_BIT);
        narrow_clips(data, part, fh);
        if (above) hide_below(data, *above);
        render(data);
        restore_clips();
        // The renderer leaves the scissor test as it found it only at its start: set again.
        glEnable(GL_SCISSOR_TEST);
    };
    for (const PixelRect& part : drawn) {
        if (part.empty()) continue;
        auto occluder = whole ? std::nullopt : largest_occluder(data, part, fh);
        // Each rectangle drawn is a pass over the draw lists: only a large picture (an eighth of
        // the window, half the part) repays the up to four more around it, not a thumbnail.
        if (occluder && (occluder->covers.area() * 2 < part.area() || occluder->covers.area() * 8 < window.area()))
            occluder.reset();
        if (!occluder) {
            draw(part, std::nullopt);
            continue;
        }
        for (const PixelRect& rest : around(part, occluder->covers)) draw(rest, std::nullopt);
        draw(occluder->covers, occluder);
    }
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return drawn;
}

void copy_to_back(const PartFrames& frames, std::span<const PixelRect> parts, int fh) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frames.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    for (const PixelRect& r : parts) {
        if (r.empty()) continue;
        const int y0 = fh - r.y1, y1 = fh - r.y0;
        glBlitFramebuffer(r.x0, y0, r.x1, y1, r.x0, y0, r.x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace zorva::ui::shell
