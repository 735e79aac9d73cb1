#include "zorva/engine/decoded_source.h"

#include "zorva/pipeline/local_tone.h"
#include "zorva/pipeline/masks/mattes.h"

namespace zorva::engine {

namespace {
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

}  // namespace zorva::engine
