/*
 * Turns HEIF bytes into the codecs' common picture or header, both starting from a probe of the
 * file. Decoding prefers an embedded thumbnail when the requested box is smaller than the picture,
 * falls back to the full image, and passes pixels and metadata to convert::finish.
 */
#include "zorva/codecs/heif.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "zorva/codecs/convert.h"
#include "zorva/heif/decode.h"

namespace zorva::codecs::heif {

namespace {

namespace zh = zorva::heif;

Error mapped(const zh::Error& e) { return Error::caused(Format::Heif, e); }

// A thumbnail is used only when it has the picture's shape.
bool same_shape(std::uint32_t w, std::uint32_t h, std::uint32_t W, std::uint32_t H) {
    // Compares the ratio of the two aspect ratios with 1: 160x120 against 4032x3024 gives 1 and
    // passes, 160x90 gives about 1.33 and fails. The max keeps a zero height from dividing by
    // zero.
    const double t = static_cast<double>(w) / static_cast<double>(std::max(h, 1u));
    const double f = static_cast<double>(W) / static_cast<double>(std::max(H, 1u));
    return std::fabs(t / f - 1.0) < 0.01;
}

}  // namespace

std::expected<Decoded, Error> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    const auto probe = zh::probe(bytes);
    if (!probe) return std::unexpected(mapped(probe.error()));
    const std::uint32_t W = probe->width, H = probe->height;
    // Widened before multiplying, as 65536 x 65536 would wrap to 0 in 32 bits and pass the limit.
    if (std::uint64_t{W} * H > options.max_pixels) return std::unexpected(Error::too_large(W, H));

    const zh::Options hopts{options.max_pixels, true};
    std::optional<zh::Decoded> picture;
    if (options.fit_within && options.fit_within->first > 0 && options.fit_within->second > 0) {
        const std::uint32_t side = std::max(options.fit_within->first, options.fit_within->second);
        if (side < std::max(W, H)) {
            auto thumb = zh::decode_thumbnail(bytes, side, hopts);
            // A thumbnail that fails to decode, is absent or has another shape is no error:
            // picture stays empty and the full decode below runs.
            if (thumb && *thumb && same_shape((*thumb)->width, (*thumb)->height, W, H)) picture = std::move(**thumb);
        }
    }
    if (!picture) {
        // The decoded planes (up to three 16-bit ones) and the 16-bit RGBA picture made of them.
        if (auto m = convert::check_memory(W, H, std::uint64_t{W} * H * (6 + 8), true); !m) return std::unexpected(m.error());
        auto full = zh::decode(bytes, hopts);
        if (!full) return std::unexpected(mapped(full.error()));
        picture = std::move(*full);
    }

    convert::SourceInfo info;
    info.icc = std::move(picture->icc);
    info.exif = std::move(picture->exif);
    if (picture->xmp) info.xmp = std::vector<std::uint8_t>(picture->xmp->begin(), picture->xmp->end());
    info.declared = space::SourceSpace::from_cicp(picture->cicp.primaries, picture->cicp.transfer);
    info.orientation = base::Orientation::Normal;  // the file's own rotation is already applied

    convert::Raw raw;
    raw.width = picture->width;
    raw.height = picture->height;
    raw.alpha = picture->has_alpha;
    raw.premultiplied = false;
    raw.layout = convert::SampleLayout::Rgb;
    raw.bit_depth = picture->bit_depth;
    raw.buf = std::move(picture->pixels);
    // W and H are the probed size, which differs from raw's own when a thumbnail stands in for the
    // picture.
    return convert::finish(Format::Heif, std::move(raw), std::move(info), W, H, options);
}

std::expected<ImageHeader, Error> header(std::span<const std::uint8_t> bytes) {
    const auto probe = zh::probe(bytes);
    if (!probe) return std::unexpected(mapped(probe.error()));
    return ImageHeader{probe->width, probe->height, base::Orientation::Normal, Format::Heif};
}

}  // namespace zorva::codecs::heif
