/*
 * Reads the orientation and the Adobe RGB mark from a TIFF-structured Exif stream. The walk goes
 * from the first directory to the Exif one and from there to the interoperability one, each found
 * through an offset in the one before. A directory that is absent or cannot be read ends the walk,
 * and the caller gets what was gathered so far instead of an error.
 */
#include "zorva/codecs/exif.h"

namespace zorva::codecs::exif {

namespace {

constexpr std::uint16_t TAG_ORIENTATION = 274;
constexpr std::uint16_t TAG_EXIF_IFD = 34665;
constexpr std::uint16_t TAG_COLOR_SPACE = 40961;
constexpr std::uint16_t TAG_INTEROP_IFD = 40965;
constexpr std::uint16_t TAG_INTEROP_INDEX = 1;

}  // namespace

std::optional<tiff::StreamHeader> open(std::span<const std::uint8_t> bytes) {
    auto h = tiff::stream_header(bytes);
    if (!h || h->bigtiff) return std::nullopt;
    return h;
}

ExifSummary summarize(std::span<const std::uint8_t> tiff_stream) {
    ExifSummary out;
    const auto header = open(tiff_stream);
    if (!header) return out;
    const auto ifd0 = tiff::IfdView::at(tiff_stream, *header, header->first_ifd, MAX_ENTRIES);
    if (!ifd0) return out;

    std::optional<std::uint64_t> exif_at;
    for (const tiff::FieldAt e : *ifd0) {
        // With duplicate tags the last one decides, and an unreadable last one clears an earlier
        // value.
        if (e.tag == TAG_ORIENTATION) {
            // Not a conditional expression: GCC then warns of an uninitialised optional.
            if (const auto v = ifd0->scalar(e)) {
                // Only the low 16 bits count: 65542 is read as 6.
                out.orientation = base::from_exif_value(static_cast<unsigned>(*v & 0xFFFF));
            } else {
                out.orientation.reset();
            }
        } else if (e.tag == TAG_EXIF_IFD) {
            exif_at = ifd0->scalar(e);
        }
    }

    if (!exif_at) return out;
    const auto exif_ifd = tiff::IfdView::at(tiff_stream, *header, *exif_at, MAX_ENTRIES);
    if (!exif_ifd) return out;
    std::optional<std::uint64_t> color_space;
    std::optional<std::uint64_t> interop_at;
    bool seen_color_space = false;
    for (const tiff::FieldAt e : *exif_ifd) {
        // Here the first entry decides, even when its value cannot be read; for the
        // interoperability offset below it is the first readable one.
        if (e.tag == TAG_COLOR_SPACE && !seen_color_space) {
            seen_color_space = true;
            color_space = exif_ifd->scalar(e);
        } else if (e.tag == TAG_INTEROP_IFD && !interop_at) {
            interop_at = exif_ifd->scalar(e);
        }
    }
    // An empty color_space also compares unequal to 65535, so a missing value stops here too.
    if (color_space != 65535u || !interop_at) return out;
    const auto interop = tiff::IfdView::at(tiff_stream, *header, *interop_at, MAX_ENTRIES);
    if (!interop) return out;
    for (const tiff::FieldAt e : *interop) {
        if (e.tag != TAG_INTEROP_INDEX) continue;
        const auto d = interop->data(e);
        if (d && d->size() >= 3 && (*d)[0] == 'R' && (*d)[1] == '0' && (*d)[2] == '3') {
            out.adobe_rgb = true;
            break;
        }
    }
    return out;
}

}  // namespace zorva::codecs::exif
