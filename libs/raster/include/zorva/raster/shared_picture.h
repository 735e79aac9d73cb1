#pragma once
// A finished RGBA8 picture shared, never copied, between the caches that keep it and the
// results that show it: copies of the handle share one set of pixels, which nobody changes
// while it is shared. Changing it (edit) copies the pixels first unless this handle is their
// only holder.

#include <cstddef>
#include <memory>
#include <span>
#include <utility>

#include "zorva/raster/image.h"

namespace zorva::raster {

class SharedPicture {
public:
    SharedPicture() = default;
    // Takes the pixels over.
    SharedPicture(Rgba8Image image) : shared_(std::make_shared<Rgba8Image>(std::move(image))), made_here_(true) {}
    // Shares a picture another holder keeps; an empty pointer stands for an empty picture.
    explicit SharedPicture(std::shared_ptr<const Rgba8Image> shared) : shared_(std::move(shared)) {}

    SharedPicture& operator=(Rgba8Image image) {
        *this = SharedPicture(std::move(image));
        return *this;
    }

    const Rgba8Image& get() const noexcept { return shared_ ? *shared_ : empty_picture(); }
    operator const Rgba8Image&() const noexcept { return get(); }

    std::size_t width() const noexcept { return get().width(); }
    std::size_t height() const noexcept { return get().height(); }
    bool empty() const noexcept { return get().empty(); }
    std::span<const Rgba8> pixels() const noexcept { return get().pixels(); }
    std::span<const Rgba8> row(std::size_t y) const noexcept { return get().row(y); }
    const Rgba8& operator()(std::size_t x, std::size_t y) const noexcept { return get()(x, y); }
    const Rgba8& at(std::size_t x, std::size_t y) const { return get().at(x, y); }

    // The picture for another holder to keep (none for an empty handle).
    const std::shared_ptr<const Rgba8Image>& share() const noexcept { return shared_; }

    // The pixels to change in place: this handle's own, copied first while others share them.
    Rgba8Image& edit();

    friend bool operator==(const SharedPicture& a, const SharedPicture& b) { return a.get() == b.get(); }
    friend bool operator==(const SharedPicture& a, const Rgba8Image& b) { return a.get() == b; }

private:
    static const Rgba8Image& empty_picture() noexcept;

    std::shared_ptr<const Rgba8Image> shared_;
    // The picture was made by a handle (not handed in as const), so the only holder may change it.
    bool made_here_ = false;
};

}  // namespace zorva::raster
