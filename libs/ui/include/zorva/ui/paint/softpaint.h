#pragma once
// The software painter: the GUI's tessellated output (clipped triangle meshes with vertex
// colours and texture coordinates) painted into an RGBA image on the CPU. Headless
// screenshots and the software window renderer draw with it. Colours are premultiplied and
// blended in their stored (gamma-encoded) space; rows are painted in bands of 32 by up to
// 16 workers of the shared pool, and the image does not depend on how many there are.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zorva::ui::softpaint {

// Red, green, blue, alpha; alpha premultiplied.
struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Color32&) const = default;
};

struct TextureId {
    bool user = false;  // else managed by the GUI (its font atlas)
    std::uint64_t value = 0;
    bool operator==(const TextureId&) const = default;
};
struct TextureIdHash {
    std::size_t operator()(const TextureId& id) const noexcept { return std::hash<std::uint64_t>{}(id.value * 2 + id.user); }
};

enum class Filter : std::uint8_t { nearest, linear };
struct TextureOptions {
    Filter magnification = Filter::linear;
    Filter minification = Filter::linear;
};

struct ImageRgba {
    std::size_t width = 0, height = 0;
    std::vector<Color32> pixels;  // row by row from the top left
};

// A vertex in points.
struct Vertex {
    float x = 0, y = 0;
    float u = 0, v = 0;
    Color32 color;
};

struct Mesh {
    std::vector<std::uint32_t> indices;
    std::vector<Vertex> vertices;
    TextureId texture;
};

// A clip rectangle in points, and a mesh (none stands for a paint callback, not painted).
struct ClippedPrimitive {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    std::optional<Mesh> mesh;
};

struct CpuTexture {
    std::shared_ptr<ImageRgba> image;  // shared; copied before a part of it changes
    TextureOptions options;
};

// One image update of a texture: a whole image, or a part placed at a pixel position.
struct ImageDelta {
    std::shared_ptr<ImageRgba> image;
    TextureOptions options;
    std::optional<std::pair<std::size_t, std::size_t>> pos;
};

// A GUI pass's texture changes.
struct TexturesDelta {
    std::vector<std::pair<TextureId, ImageDelta>> set;
    std::vector<TextureId> free;
};

class TextureSource {
public:
    virtual ~TextureSource() = default;
    virtual const CpuTexture* texture(const TextureId& id) const = 0;
};

// The textures as the GUI's passes left them. Frees take effect when the next pass's
// changes are applied, so a paint in between still finds the freed textures.
class TextureStore final : public TextureSource {
public:
    void apply(TexturesDelta delta);
    const CpuTexture* texture(const TextureId& id) const override;
    std::size_t size() const { return map_.size(); }

private:
    std::unordered_map<TextureId, CpuTexture, TextureIdHash> map_;
    std::vector<TextureId> pending_free_;
};

// The caller's textures over a store's; the caller's win.
class Layered final : public TextureSource {
public:
    Layered(const std::unordered_map<TextureId, CpuTexture, TextureIdHash>& upper, const TextureStore& lower)
        : upper_(upper), lower_(lower) {}
    const CpuTexture* texture(const TextureId& id) const override;

private:
    const std::unordered_map<TextureId, CpuTexture, TextureIdHash>& upper_;
    const TextureStore& lower_;
};

inline constexpr std::size_t MAX_SIDE = 16384;
inline constexpr std::size_t MAX_PIXELS = 64'000'000;

// The primitives painted in order over `background`; an empty image (0 × 0) when the size
// or the pixels per point is out of bounds. `threads`: how many workers paint at most (16 at
// most; 0: the processors this process may use).
ImageRgba paint(std::span<const ClippedPrimitive> primitives, const TextureSource& textures, std::size_t width,
                std::size_t height, Color32 background, float pixels_per_point, unsigned threads = 0);

}  // namespace zorva::ui::softpaint
