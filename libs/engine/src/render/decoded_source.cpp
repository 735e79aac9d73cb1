#include "zorva/engine/render/decoded_source.h"

#include <algorithm>
#include <cmath>

#include "zorva/denoise_core/product/product.h"
#include "zorva/pipeline/local_tone.h"
#include "zorva/pipeline/masks/mattes.h"

namespace zorva::engine {

namespace {
namespace product = denoise_core::product;

// The record around the pixels: info, shared pointers and bookkeeping.
constexpr std::size_t SOURCE_OVERHEAD = 2128;
constexpr std::size_t PICTURE_PIXEL = 12;
// The denoised picture and the blend memo beside it.
constexpr std::size_t TWIN_PIXEL = 24;
}  // namespace

std::size_t DecodedSource::cost() const {
    std::size_t bytes = SOURCE_OVERHEAD;
    if (info) {
        if (info->mattes) bytes += info->mattes->bytes();
        if (info->local_tone) bytes += 4 * info->local_tone->map.gains.size();
    }
    const auto pixels = [](const auto& image) { return image ? image->width() * image->height() : 0; };
    bytes += PICTURE_PIXEL * pixels(picture);
    if (twin) bytes += TWIN_PIXEL * pixels(twin->picture);
    return bytes;
}

pipeline::SourceInfo DecodedSource::info_or(pipeline::SourceInfo fallback) const {
    if (!info) {
        if (camera_tone) fallback.camera_tone = camera_tone;
        return fallback;
    }
    pipeline::SourceInfo out = *info;
    if (!out.full_long_side) out.full_long_side = fallback.full_long_side;
    // How the white balance behaves is the record's call, so that a photo renders alike
    // from its file and from a preview of it.
    out.relative_wb = fallback.relative_wb;
    out.fitted_look = fallback.fitted_look;
    return out;
}

std::shared_ptr<const raster::RgbImage> DecodedSource::image_for(double amount) const {
    if (!twin || !(amount > 0) || !twin->picture || !picture || twin->picture->width() != picture->width() ||
        twin->picture->height() != picture->height())
        return picture;
    if (amount >= 1) return twin->picture;
    const auto key = static_cast<std::uint32_t>(std::clamp(std::round(amount * 1000.0), 1.0, 999.0));
    const std::lock_guard lock(twin->lock);
    if (twin->memo && twin->memo_key == key) return twin->memo;
    raster::RgbImage mixed = *picture;
    if (!product::blend(mixed, *twin->picture, static_cast<float>(key / 1000.0))) return picture;
    twin->memo = std::make_shared<const raster::RgbImage>(std::move(mixed));
    twin->memo_key = key;
    return twin->memo;
}

}  // namespace zorva::engine
