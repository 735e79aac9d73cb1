#pragma once
// What a frame drew, kept so that the next frame can tell whether it would draw the same, and
// where it would not.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <imgui.h>

namespace zorva::ui::shell {

// Framebuffer pixels, the top row first: columns [x0, x1) of rows [y0, y1).
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool operator==(const PixelRect&) const = default;
    long long area() const { return empty() ? 0 : static_cast<long long>(x1 - x0) * (y1 - y0); }
};

// The smallest rectangle holding both (an empty one holds nothing).
PixelRect bounding(const PixelRect& a, const PixelRect& b);

// Rectangles of a frame's changed pixels made a short list that covers every one of them:
// those that overlap or nearly touch become one, then the pair whose bounds add the least
// area while more than `most` are left; one rectangle (their bounds) when the list would
// cover most of a `width` × `height` framebuffer and the bounds add little to it, where
// drawing them whole costs no more.
// Clamped to the framebuffer; empty rectangles dropped.
std::vector<PixelRect> merged_damage(std::vector<PixelRect> rects, int width, int height, std::size_t most = 8);

// The bytes of a frame's draw lists (vertices, indices, commands with their textures, clips
// and callbacks), its place and scale, the framebuffer's size and clear colour, and the
// textures' generation (every upload or deletion moves it on: a texture keeps its name while
// its pixels change). Two frames with equal records put the same pixels on screen.
class FrameRecord {
public:
    struct Target {
        int framebuffer_width = 0, framebuffer_height = 0;
        std::array<float, 4> clear{};
        std::uint64_t textures = 0;
        bool operator==(const Target&) const = default;
    };

    // Records `data` drawn onto `target`; whether it differs from the record kept before
    // (the first frame always does). `written` names the textures created, written or freed
    // since the record before (a null name: any texture, the font atlas say); the textures'
    // generation says that some were.
    bool changed(const ImDrawData& data, const Target& target, std::span<const ImTextureID> written = {});
    // The pixels where the frame recorded last may differ from the one recorded before it:
    // outside them both draw the same. Triangles that differ, or are drawn with a texture
    // written or in a drawing state that a callback set otherwise, count with their pixels
    // in both frames; with as many draw lists in both, each list is compared with its own. The whole framebuffer when there was none before, when its size, place,
    // scale or clear colour changed, or textures changed unnamed; empty when nothing changed.
    PixelRect damage() const { return damage_; }
    // The same pixels as a short list of rectangles that do not overlap (merged_damage); none
    // when nothing changed.
    const std::vector<PixelRect>& damage_list() const { return damage_list_; }
    // The next frame differs whatever it draws (the window's pixels were lost).
    void forget() { kept_ = false; }

    // One triangle with what it is drawn with, or a callback (no vertices). Callbacks only set
    // the drawing state (none colours a pixel): `state` tells apart the states they leave,
    // from the last reset of the renderer's own.
    struct Piece {
        std::uint64_t state = 0;
        ImTextureID texture = nullptr;
        ImDrawCallback callback = nullptr;
        void* callback_data = nullptr;
        ImVec4 clip{};
        ImDrawVert corners[3]{};
    };

private:
    struct Frame {
        Target target;
        ImVec2 place{}, size{}, scale{};
        std::vector<Piece> pieces;
        std::vector<std::size_t> list_starts;  // where each draw list's pieces begin
    };

    void describe(const ImDrawData& data, const Target& target, Frame& out) const;
    std::vector<PixelRect> difference(const Frame& before, const Frame& after, std::span<const ImTextureID> written) const;

    std::vector<std::byte> last_, next_;
    Frame last_frame_, next_frame_;
    PixelRect damage_;
    std::vector<PixelRect> damage_list_;
    bool kept_ = false;
};

}  // namespace zorva::ui::shell
