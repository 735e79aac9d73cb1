#pragma once
// A texture the UI paints with: premultiplied RGBA8 pixels given to the window's renderer as
// they are (the painter blends them premultiplied), changed in place (a part, or the whole at
// any size) without a new texture. Made, changed and freed on the UI thread while the window
// is open; without a window it is empty but keeps its size.

#include <cstddef>
#include <optional>

#include <imgui.h>

#include "zorva/raster/image.h"
#include "zorva/ui/paint/softpaint.h"

namespace zorva::ui::kit {

class Texture {
public:
    Texture() = default;
    // Pixels premultiplied.
    Texture(const softpaint::ImageRgba& pixels, softpaint::TextureOptions options = {});
    Texture(const raster::Rgba8Image& pixels, softpaint::TextureOptions options = {});
    // `opaque`: whether every alpha is 255, when the caller has read them already.
    Texture(const raster::Rgba8Image& pixels, softpaint::TextureOptions options, bool opaque);
    // Storage for a picture of this size still to come, which `replace` then fills in place;
    // its pixels are unset until then.
    Texture(std::size_t width, std::size_t height, softpaint::TextureOptions options);
    ~Texture();
    Texture(Texture&& other) noexcept;
    Texture& operator=(Texture&& other) noexcept;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Replaces the pixels from (x, y) on with `part` (which must fit).
    void update(std::size_t x, std::size_t y, const softpaint::ImageRgba& part);
    void update(std::size_t x, std::size_t y, const raster::Rgba8Image& part);
    // Replaces the whole picture: written over when the size is the same, new storage else.
    void replace(const softpaint::ImageRgba& pixels);
    // `opaque`: whether every alpha is 255, as the caller found.
    void replace(const raster::Rgba8Image& pixels, bool opaque);

    // The largest side a texture may have on this renderer; none when it has no limit.
    static std::optional<std::size_t> max_side();

    ImTextureID id() const { return id_; }
    // Every pixel's alpha is 255, as far as the pixels given tell: a part with a see-through
    // pixel clears it, and only a whole new picture sets it again.
    bool opaque() const { return opaque_; }
    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    explicit operator bool() const { return id_ != nullptr; }

private:
    ImTextureID id_ = nullptr;
    std::size_t width_ = 0, height_ = 0;
    bool opaque_ = false;
};

// Every pixel's alpha is 255: then the straight pixels are the premultiplied ones.
bool all_opaque(const softpaint::ImageRgba& image);
bool all_opaque(const raster::Rgba8Image& image);

}  // namespace zorva::ui::kit
