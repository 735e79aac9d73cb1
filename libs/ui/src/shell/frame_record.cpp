#include "zorva/ui/shell/frame_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <type_traits>

// A frame's record is its draw data copied flat: comparing a megabyte costs far less than
// rasterising two million pixels again, which is what a software OpenGL does for every frame.
// Where two frames differ is found from their triangles in drawing order: a pixel's colour
// comes from the clear and the triangles over it, each drawn with its clip, texture and the
// state the callbacks before it set.
namespace zorva::ui::shell {

namespace {

class Bytes {
public:
    explicit Bytes(std::vector<std::byte>& out) : out_(out) { out_.clear(); }

    template <typename... T>
    void add(const T&... values) {
        static_assert((std::is_trivially_copyable_v<T> && ...));
        (add_raw(&values, sizeof values), ...);
    }

    void add_raw(const void* bytes, std::size_t size) {
        if (size == 0) return;
        const std::size_t at = out_.size();
        out_.resize(at + size);
        std::memcpy(out_.data() + at, bytes, size);
    }

private:
    std::vector<std::byte>& out_;
};

// A vertex is its place, texture point and colour, with no padding: its bytes are copied whole.
static_assert(sizeof(ImDrawVert) == sizeof(ImVec2) * 2 + sizeof(ImU32));

// A command's fields one by one: its padding holds no defined bytes.
void add_command(Bytes& bytes, const ImDrawCmd& cmd) {
    bytes.add(cmd.ClipRect, cmd.TextureId, cmd.VtxOffset, cmd.IdxOffset, cmd.ElemCount, cmd.UserCallback,
              cmd.UserCallbackData);
}

bool same(const FrameRecord::Piece& a, const FrameRecord::Piece& b) {
    return a.state == b.state && a.texture == b.texture && a.callback == b.callback && a.callback_data == b.callback_data &&
           std::memcmp(&a.clip, &b.clip, sizeof a.clip) == 0 && std::memcmp(a.corners, b.corners, sizeof a.corners) == 0;
}

// The pixels a triangle may colour: both renderers colour a pixel by whether its centre lies
// inside, so those whose centres its corners' bounds hold, give or take a sixteenth of a pixel
// for the rasteriser's snapping of the corners; within the whole pixels its clip may round to.
// A picture drawn at a fractional place changes no pixel along its edges that it does not cover.
PixelRect piece_rect(const FrameRecord::Piece& piece, ImVec2 place, ImVec2 scale) {
    float left = piece.corners[0].pos.x, right = left, top = piece.corners[0].pos.y, bottom = top;
    for (const ImDrawVert& v : piece.corners) {
        left = std::min(left, v.pos.x);
        right = std::max(right, v.pos.x);
        top = std::min(top, v.pos.y);
        bottom = std::max(bottom, v.pos.y);
    }
    constexpr float SNAP = 1.0f / 16;
    const auto first = [](float edge) { return static_cast<int>(std::ceil(edge - 0.5f - SNAP)); };
    const auto past = [](float edge) { return static_cast<int>(std::floor(edge - 0.5f + SNAP)) + 1; };
    const auto low = [](float v) { return static_cast<int>(std::floor(v)); };
    const auto high = [](float v) { return static_cast<int>(std::ceil(v)); };
    const auto x = [&](float v) { return (v - place.x) * scale.x; };
    const auto y = [&](float v) { return (v - place.y) * scale.y; };
    return {std::max(first(x(left)), low(x(piece.clip.x))), std::max(first(y(top)), low(y(piece.clip.y))),
            std::min(past(x(right)), high(x(piece.clip.z))), std::min(past(y(bottom)), high(y(piece.clip.w)))};
}

// Rectangles this close are drawn as one: a scissor box and a pass over the draw data cost
// more than the few pixels between them.
constexpr int NEAR_PIXELS = 16;

bool near(const PixelRect& a, const PixelRect& b) {
    return a.x0 <= b.x1 + NEAR_PIXELS && b.x0 <= a.x1 + NEAR_PIXELS && a.y0 <= b.y1 + NEAR_PIXELS &&
           b.y0 <= a.y1 + NEAR_PIXELS;
}

// Joins every pair that overlaps or nearly touches, until none is left; whether any was.
bool join_near(std::vector<PixelRect>& rects) {
    bool any = false;
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size();) {
                if (!near(rects[i], rects[j])) {
                    ++j;
                    continue;
                }
                rects[i] = bounding(rects[i], rects[j]);
                rects[j] = rects.back();
                rects.pop_back();
                joined = any = true;
            }
    }
    return any;
}

// Where a frame's pieces differ, in drawing order: a run of pieces near each other is one
// rectangle (a widget's triangles follow one another), so the list stays short.
class Runs {
public:
    void add(const PixelRect& r) {
        if (r.empty()) return;
        if (!rects_.empty() && near(rects_.back(), r)) rects_.back() = bounding(rects_.back(), r);
        else rects_.push_back(r);
    }
    std::vector<PixelRect> take() { return std::move(rects_); }

private:
    std::vector<PixelRect> rects_;
};

}  // namespace

PixelRect bounding(const PixelRect& a, const PixelRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

std::vector<PixelRect> merged_damage(std::vector<PixelRect> rects, int width, int height, std::size_t most) {
    const PixelRect whole{0, 0, width, height};
    std::erase_if(rects, [&](PixelRect& r) {
        r = {std::clamp(r.x0, 0, width), std::clamp(r.y0, 0, height), std::clamp(r.x1, 0, width),
             std::clamp(r.y1, 0, height)};
        return r.empty();
    });
    if (rects.empty()) return rects;
    PixelRect all;
    for (const PixelRect& r : rects) all = bounding(all, r);
    // Many small changes all over the window: a pass over them all costs more than one.
    constexpr std::size_t MANY = 256;
    if (rects.size() > MANY) return {all};
    join_near(rects);
    while (rects.size() > std::max<std::size_t>(most, 1)) {
        std::size_t best_i = 0, best_j = 1;
        long long best = -1;
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                const long long added = bounding(rects[i], rects[j]).area() - rects[i].area() - rects[j].area();
                if (best < 0 || added < best) {
                    best = added;
                    best_i = i;
                    best_j = j;
                }
            }
        rects[best_i] = bounding(rects[best_i], rects[best_j]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(best_j));
        join_near(rects);
    }
    long long area = 0;
    for (const PixelRect& r : rects) area += r.area();
    // Most of the window, and their bounds little more: drawn as one rectangle, which costs no
    // more than its parts. A large picture and a label beside it stay two: the band of widgets
    // between them would cost more to draw than a pass of its own.
    if (area * 2 > whole.area() && (all.area() - area) * 16 <= area) return {all};
    return rects;
}

bool FrameRecord::changed(const ImDrawData& data, const Target& target, std::span<const ImTextureID> written) {
    Bytes bytes(next_);
    bytes.add(target.framebuffer_width, target.framebuffer_height, target.clear, target.textures, data.DisplayPos,
              data.DisplaySize, data.FramebufferScale, data.CmdListsCount);
    for (int i = 0; i < data.CmdListsCount; ++i) {
        const ImDrawList& list = *data.CmdLists[i];
        bytes.add(list.Flags);
        bytes.add(list.VtxBuffer.Size);
        bytes.add_raw(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
        bytes.add(list.IdxBuffer.Size);
        bytes.add_raw(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
        bytes.add(list.CmdBuffer.Size);
        for (const ImDrawCmd& cmd : list.CmdBuffer) add_command(bytes, cmd);
    }
    const bool same = kept_ && next_ == last_;
    last_.swap(next_);
    if (same) {
        damage_ = {};
        damage_list_.clear();
        return false;
    }
    describe(data, target, next_frame_);
    const PixelRect whole{0, 0, target.framebuffer_width, target.framebuffer_height};
    damage_list_ = kept_ ? difference(last_frame_, next_frame_, written) : std::vector<PixelRect>{whole};
    if (whole.empty()) damage_list_.clear();
    damage_ = {};
    for (const PixelRect& r : damage_list_) damage_ = bounding(damage_, r);
    std::swap(last_frame_, next_frame_);
    kept_ = true;
    return true;
}

void FrameRecord::describe(const ImDrawData& data, const Target& target, Frame& out) const {
    out.target = target;
    out.place = data.DisplayPos;
    out.size = data.DisplaySize;
    out.scale = data.FramebufferScale;
    out.pieces.clear();
    out.list_starts.clear();
    // The state is the renderer's own at first and after each of its resets; every other
    // callback mixes itself in.
    std::uint64_t state = 0;
    const auto mixed = [](std::uint64_t h, std::uint64_t v) {
        h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h ^= h >> 31;
        h *= 0xbf58476d1ce4e5b9ULL;
        return h ^ (h >> 29);
    };
    for (int i = 0; i < data.CmdListsCount; ++i) {
        const ImDrawList& list = *data.CmdLists[i];
        out.list_starts.push_back(out.pieces.size());
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            Piece piece;
            piece.texture = cmd.TextureId;
            piece.clip = cmd.ClipRect;
            if (cmd.UserCallback) {
                piece.callback = cmd.UserCallback;
                piece.callback_data = cmd.UserCallbackData;
                state = cmd.UserCallback == ImDrawCallback_ResetRenderState
                            ? 0
                            : mixed(mixed(state | 1, reinterpret_cast<std::uintptr_t>(cmd.UserCallback)),
                                    reinterpret_cast<std::uintptr_t>(cmd.UserCallbackData));
                piece.state = state;
                out.pieces.push_back(piece);
                continue;
            }
            piece.state = state;
            for (unsigned k = 0; k + 3 <= cmd.ElemCount; k += 3) {
                for (unsigned c = 0; c < 3; ++c) {
                    const unsigned at = cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + k + c)];
                    piece.corners[c] = list.VtxBuffer[static_cast<int>(at)];
                }
                out.pieces.push_back(piece);
            }
        }
    }
}

std::vector<PixelRect> FrameRecord::difference(const Frame& before, const Frame& after,
                                              std::span<const ImTextureID> written) const {
    const int width = after.target.framebuffer_width, height = after.target.framebuffer_height;
    const std::vector<PixelRect> whole{{0, 0, width, height}};
    const auto same_place = [](ImVec2 a, ImVec2 b) { return a.x == b.x && a.y == b.y; };
    Target target = before.target;
    target.textures = after.target.textures;
    if (!(target == after.target) || !same_place(before.place, after.place) || !same_place(before.size, after.size) ||
        !same_place(before.scale, after.scale))
        return whole;
    const bool textures_written = before.target.textures != after.target.textures;
    if (textures_written && (written.empty() || std::ranges::find(written, nullptr) != written.end())) return whole;
    const auto unchanged = [&](const Piece& a, const Piece& b) {
        return same(a, b) && (!textures_written || a.callback || std::ranges::find(written, a.texture) == written.end());
    };
    Runs runs;
    // A callback colours no pixel: what it changes shows in the state of the pieces after it.
    const auto add = [&](const Piece& piece) {
        if (!piece.callback) runs.add(piece_rect(piece, after.place, after.scale));
    };
    // What both draw first and last is drawn over the same pixels; between them, the pieces
    // differ one for one when as many are drawn, else all of them. Outside the pieces that
    // count, both frames draw the same pieces in the same order.
    const auto compare = [&](std::span<const Piece> a, std::span<const Piece> b) {
        std::size_t first = 0;
        while (first < a.size() && first < b.size() && unchanged(a[first], b[first])) ++first;
        std::size_t last = 0;
        while (last < a.size() - first && last < b.size() - first &&
               unchanged(a[a.size() - 1 - last], b[b.size() - 1 - last]))
            ++last;
        const bool one_for_one = a.size() == b.size();
        for (std::size_t i = first; i < a.size() - last; ++i) {
            if (one_for_one && unchanged(a[i], b[i])) continue;
            add(a[i]);
            if (one_for_one) add(b[i]);
        }
        if (!one_for_one)
            for (std::size_t i = first; i < b.size() - last; ++i) add(b[i]);
    };
    // A window's list that grew by a glyph (the text typed into a field) leaves the lists
    // drawn after it as they were.
    const std::size_t lists = before.list_starts.size();
    if (lists != after.list_starts.size()) {
        compare(before.pieces, after.pieces);
    } else {
        const auto list = [&](const Frame& f, std::size_t i) {
            const std::size_t from = f.list_starts[i], to = i + 1 < lists ? f.list_starts[i + 1] : f.pieces.size();
            return std::span<const Piece>(f.pieces).subspan(from, to - from);
        };
        for (std::size_t i = 0; i < lists; ++i) compare(list(before, i), list(after, i));
    }
    return merged_damage(runs.take(), width, height);
}

}  // namespace zorva::ui::shell
