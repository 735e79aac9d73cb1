#pragma once
// A texture the UI paints with: premultiplied RGBA8 pixels given to the window's renderer,
// changed in place (a part or the whole) without a new texture. Made, changed and freed on
// the UI thread while the window is open.

#include <cstddef>

#include <imgui.h>

#include "zorva/raster/image.h"
#include "zorva/ui/softpaint.h"

namespace zorva::ui::kit {

class Texture {
public:
    Texture() = default;
    // Pixels premultiplied.
    Texture(const softpaint::ImageRgba& pixels, softpaint::TextureOptions options = {});
    Texture(const raster::Rgba8Image& pixels, softpaint::TextureOptions options = {});
    ~Texture();
    Texture(Texture&& other) noexcept;
    Texture& operator=(Texture&& other) noexcept;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Replaces the pixels from (x, y) on with `part` (which must fit).
    void update(std::size_t x, std::size_t y, const softpaint::ImageRgba& part);
    void update(std::size_t x, std::size_t y, const raster::Rgba8Image& part);

    ImTextureID id() const { return id_; }
    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    explicit operator bool() const { return id_ != nullptr; }

private:
    ImTextureID id_ = nullptr;
    std::size_t width_ = 0, height_ = 0;
};

}  // namespace zorva::ui::kit
