#pragma once
// A decoded picture its one holder may take the pixels of. The loads make it as an image that
// is not const (the deleter's type says so), so a one-off render (an export) can work on its
// pixels in place instead of on a full-size copy beside them.

#include <memory>
#include <optional>
#include <utility>

#include "zorva/raster/image.h"

namespace zorva::engine::taken_picture {

struct MadeMutable {
    void operator()(raster::RgbImage* p) const noexcept { delete p; }
};

inline std::shared_ptr<const raster::RgbImage> shared(raster::RgbImage picture) {
    return std::shared_ptr<const raster::RgbImage>(new raster::RgbImage(std::move(picture)), MadeMutable{});
}

// The pixels when `picture` was made by shared() and is their only holder (it is then
// emptied); else none, and `picture` is left as it was.
inline std::optional<raster::RgbImage> take(std::shared_ptr<const raster::RgbImage>& picture) {
    if (!picture || picture.use_count() != 1 || !std::get_deleter<MadeMutable>(picture)) return std::nullopt;
    // Not a const object: shared() made it.
    std::optional<raster::RgbImage> out(std::move(const_cast<raster::RgbImage&>(*picture)));
    picture.reset();
    return out;
}

}  // namespace zorva::engine::taken_picture
