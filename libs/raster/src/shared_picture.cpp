#include "zorva/raster/shared_picture.h"

namespace zorva::raster {

const Rgba8Image& SharedPicture::empty_picture() noexcept {
    static const Rgba8Image none;
    return none;
}

Rgba8Image& SharedPicture::edit() {
    // One holder: no other thread can reach the pixels, nor start sharing them, meanwhile.
    if (!made_here_ || shared_.use_count() != 1) {
        shared_ = std::make_shared<Rgba8Image>(get());
        made_here_ = true;
    }
    return const_cast<Rgba8Image&>(*shared_);
}

}  // namespace zorva::raster
