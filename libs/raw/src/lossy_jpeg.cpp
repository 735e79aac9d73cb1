#include <string>

#include "lossy_jpeg_shim.h"
#include "zorva/raw/tiffraw.h"

namespace zorva::raw::tiffraw {

std::expected<JpegTile, RawError> lossy_jpeg(std::span<const std::uint8_t> bytes, std::size_t samples_per_pixel,
                                             std::uint64_t max_pixels) {
    zr_jpeg_out out{};
    char message[256] = {0};
    if (zr_jpeg_decode(bytes.data(), bytes.size(), samples_per_pixel == 1, max_pixels, &out, message,
                       sizeof message) != 0)
        return std::unexpected(RawError::corrupt(std::string("lossy JPEG tile: ") + message));
    struct Release {
        zr_jpeg_out* o;
        ~Release() { zr_jpeg_free(o); }
    } release{&out};
    if (!out.header) return std::unexpected(RawError::corrupt("lossy JPEG tile without a header"));
    const std::uint32_t components = samples_per_pixel == 1 ? 1 : 3;
    if (out.width == 0 || out.height == 0 || !out.samples || out.components < components)
        return std::unexpected(RawError::corrupt("lossy JPEG tile: short output"));
    JpegTile tile;
    tile.width = out.width;
    tile.height = out.height;
    tile.components = components;
    tile.samples.assign(out.samples, out.samples + std::size_t{out.width} * out.height * components);
    return tile;
}

}  // namespace zorva::raw::tiffraw
