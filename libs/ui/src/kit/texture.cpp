/*
 * Keeps one texture of the shell together with its size and a flag telling whether its pixels are
 * all opaque. Pixels go from an image to the shell's create, update and replace calls, and the
 * flag comes from a scan of the same pixels or from the caller. The handle has one owner: a move
 * leaves null behind, and null means there is nothing to free, update or replace.
 */
#include "zorva/ui/kit/texture.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "zorva/ui/shell/shell.h"

namespace zorva::ui::kit {
namespace {

softpaint::ImageRgba from_raster(const raster::Rgba8Image& image) {
    softpaint::ImageRgba out{image.width(), image.height(), {}};
    out.pixels.reserve(image.pixel_count());
    for (const auto& p : image.pixels()) out.pixels.push_back({p.r, p.g, p.b, p.a});
    return out;
}

// The pointer reaches into the image's own pixel storage, so it serves only while the image lives
// and its pixels stay put.
const std::uint8_t* bytes_of(const raster::Rgba8Image& image) {
    static_assert(sizeof(raster::Rgba8) == 4 && offsetof(raster::Rgba8, a) == 3, "RGBA bytes as OpenGL reads them");
    return reinterpret_cast<const std::uint8_t*>(image.pixels().data());
}

// Two pixels a word and one test a block, not a branch a pixel: a new picture's texture is
// made on the UI thread.
template <class Pixels>
bool opaque_pixels(const Pixels& px) {
    static_assert(sizeof(px[0]) == 4);
    static constexpr softpaint::Color32 ALPHA_ONLY[2] = {{0, 0, 0, 255}, {0, 0, 0, 255}};
    std::uint64_t alphas = 0;
    // The mask is built by the same memcpy as the words it is tested against, so the alpha bits
    // match in either byte order.
    std::memcpy(&alphas, ALPHA_ONLY, sizeof alphas);
    constexpr std::size_t BLOCK = 2048;
    // An odd last pixel is left to the return: of 5 pixels, 4 go through the loop and px[4] is
    // tested alone. An empty image has i equal to its size at once and counts as opaque.
    const std::size_t pairs = px.size() & ~std::size_t{1};
    std::size_t i = 0;
    while (i < pairs) {
        const std::size_t end = std::min(pairs, i + BLOCK);
        std::uint64_t all = ~std::uint64_t{0};
        for (; i < end; i += 2) {
            std::uint64_t two = 0;
            std::memcpy(&two, &px[i], sizeof two);
            all &= two;
        }
        if ((all & alphas) != alphas) return false;
    }
    return i == px.size() || px[i].a == 255;
}

}  // namespace

bool all_opaque(const softpaint::ImageRgba& image) { return opaque_pixels(image.pixels); }
bool all_opaque(const raster::Rgba8Image& image) { return opaque_pixels(image.pixels()); }

Texture::Texture(const softpaint::ImageRgba& pixels, softpaint::TextureOptions options)
    : id_(shell::create_texture(pixels, options)), width_(pixels.width), height_(pixels.height),
      opaque_(all_opaque(pixels)) {}

Texture::Texture(const raster::Rgba8Image& pixels, softpaint::TextureOptions options)
    : Texture(pixels, options, all_opaque(pixels)) {}

Texture::Texture(const raster::Rgba8Image& pixels, softpaint::TextureOptions options, bool opaque)
    : id_(shell::create_texture(bytes_of(pixels), pixels.width(), pixels.height(), options)), width_(pixels.width()),
      height_(pixels.height()), opaque_(opaque) {}

Texture::Texture(std::size_t width, std::size_t height, softpaint::TextureOptions options)
    : id_(shell::create_texture(nullptr, width, height, options)), width_(width), height_(height) {}

Texture::~Texture() {
    if (id_) shell::free_texture(id_);
}

Texture::Texture(Texture&& other) noexcept
    : id_(std::exchange(other.id_, nullptr)), width_(other.width_), height_(other.height_), opaque_(other.opaque_) {}

Texture& Texture::operator=(Texture&& other) noexcept {
    if (this != &other) {
        // The old texture is freed before its handle is overwritten. Without the self test,
        // assigning an object to itself would free the texture it keeps.
        if (id_) shell::free_texture(id_);
        id_ = std::exchange(other.id_, nullptr);
        width_ = other.width_;
        height_ = other.height_;
        opaque_ = other.opaque_;
    }
    return *this;
}

// A part that overhangs is dropped whole, not clipped: at x = 90 a part 20 wide reaches 110, so a
// texture 100 wide stays as it was.
void Texture::update(std::size_t x, std::size_t y, const softpaint::ImageRgba& part) {
    if (!id_ || x + part.width > width_ || y + part.height > height_) return;
    shell::update_texture(id_, x, y, part);
    // This can only turn the flag off, since an opaque part says nothing of the pixels around it.
    // replace() sets it afresh.
    opaque_ = opaque_ && all_opaque(part);
}

void Texture::update(std::size_t x, std::size_t y, const raster::Rgba8Image& part) { update(x, y, from_raster(part)); }

void Texture::replace(const softpaint::ImageRgba& pixels) {
    // Compared before the size fields are overwritten, because the shell is told whether the size
    // stays the same.
    const bool same = pixels.width == width_ && pixels.height == height_;
    width_ = pixels.width;
    height_ = pixels.height;
    opaque_ = all_opaque(pixels);
    if (id_) shell::replace_texture(id_, same, pixels);
}

void Texture::replace(const raster::Rgba8Image& pixels, bool opaque) {
    const bool same = pixels.width() == width_ && pixels.height() == height_;
    width_ = pixels.width();
    height_ = pixels.height();
    opaque_ = opaque;
    if (id_) shell::replace_texture(id_, same, bytes_of(pixels), width_, height_);
}

std::optional<std::size_t> Texture::max_side() { return shell::max_texture_side(); }

}  // namespace zorva::ui::kit
