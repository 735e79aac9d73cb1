#pragma once
// A logo cache for tests: files decoded as they are by zorva_codecs, their sizes from their
// headers (a program's own cache reads logos as photos, with its limits; tests need no more);
// and the test logo written as a PNG.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "shared_tools.h"
#include "zorva/codecs/decode.h"
#include "zorva/codecs/encode.h"
#include "zorva/codecs/encode_png.h"
#include "zorva/watermark/logo_cache.h"

namespace zorva_test {

inline zorva::watermark::LogoCache& codec_logos() {
    using zorva::base::ErrorCause;
    using zorva::watermark::LogoSize;
    static zorva::watermark::LogoCache cache(
        zorva::watermark::LOGO_CACHE_BUDGET,
        [](const std::string& path, std::optional<LogoSize> fit) -> std::expected<zorva::raster::Rgba8Image, ErrorCause> {
            zorva::codecs::DecodeOptions options;
            if (fit) options.fit_within = std::pair{fit->width, fit->height};
            const auto decoded = zorva::codecs::decode(read_file(path), options);
            if (!decoded) return std::unexpected(ErrorCause{zorva::base::ErrorKind::Malformed, decoded.error().message()});
            return decoded->to_srgb8();
        },
        [](const std::string& path) -> std::expected<LogoSize, ErrorCause> {
            const auto header = zorva::codecs::read_header(read_file(path));
            if (!header) return std::unexpected(ErrorCause{zorva::base::ErrorKind::Malformed, header.error().message()});
            return LogoSize{header->width, header->height};
        });
    return cache;
}

// A w × h RGBA logo whose colours and alpha vary across it, with `shade` in its green, as a PNG.
inline std::filesystem::path write_logo(const std::filesystem::path& path, std::size_t w, std::size_t h,
                                        std::uint8_t shade) {
    using zorva::raster::Rgba8;
    zorva::raster::PixelVec<Rgba8> px(w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            px[y * w + x] = {static_cast<std::uint8_t>(x * 6), shade, static_cast<std::uint8_t>(y * 12),
                             static_cast<std::uint8_t>((x * 13 + y * 7) % 256)};
    const zorva::raster::Rgba8Image logo(w, h, std::move(px));
    const auto png = zorva::codecs::encode::encode_png(zorva::codecs::encode::EncodeImage::rgba8(logo), {});
    EXPECT_TRUE(png);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()),
                                                static_cast<std::streamsize>(png->size()));
    return path;
}

}  // namespace zorva_test
