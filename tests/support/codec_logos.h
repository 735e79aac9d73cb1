#pragma once
// A logo cache for tests: files decoded as they are by zorva_codecs, their sizes from their
// headers (a program's own cache reads logos as photos, with its limits; tests need no more).

#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "shared_tools.h"
#include "zorva/codecs/decode.h"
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

}  // namespace zorva_test
