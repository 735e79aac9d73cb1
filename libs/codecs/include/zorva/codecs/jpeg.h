// JPEG files: one walk over the marker segments for the metadata and frame facts, a cheap
// header check, and decoding by the fast path (8-bit grey or RGB at full size) or the
// general one (CMYK, scaled reads, non-interleaved scans, lossless frames).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zorva/codecs/convert.h"
#include "zorva/codecs/decoded.h"
#include "zorva/codecs/error.h"
#include "zorva/codecs/space.h"

namespace zorva::codecs::jpeg {

// The damage a decode reports (`Decoded::damage`): the file ends inside its image data (the
// rest of the picture is grey), or image data could not be read (libjpeg's text follows).
inline constexpr const char* CUT_SHORT = "the file is cut short: part of the picture is missing";
inline constexpr const char* DAMAGED = "the file is damaged: part of the picture could not be read";

struct Markers {
    std::optional<std::vector<std::uint8_t>> exif;  // TIFF stream after "Exif\0\0"
    std::optional<std::string> xmp;
    std::optional<std::vector<std::uint8_t>> icc;  // chunks in sequence order
    std::optional<std::vector<std::uint8_t>> gain_map_meta;
    std::uint64_t mpf_pos = 0;  // file offset of the byte after "MPF\0"
    std::optional<std::vector<std::uint8_t>> mpf;
    std::uint64_t exif_pos = 0;  // file offset of the EXIF TIFF header
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool adobe = false;
    std::uint8_t adobe_transform = 0;
    std::uint8_t components = 0;  // 0: no frame header
    std::uint8_t precision = 0;
    std::uint8_t sof = 0;
    std::uint8_t scan_components = 0;  // of the first scan; 0 when none was reached
    std::uint64_t scan_data = 0;       // file offset of the first scan's data, after its header
};

// None when the bytes do not start with FF D8 or a segment length is below 2.
std::optional<Markers> parse_markers(std::span<const std::uint8_t> bytes);

// The frame and first scan of parse_markers, and where its EXIF stream lies, from the same
// walk without copying any segment: what a header read and a file's size bound ask.
struct Frame {
    std::optional<std::span<const std::uint8_t>> exif;  // TIFF stream after "Exif\0\0"
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t components = 0;  // 0: no frame header
    std::uint8_t sof = 0;
    std::uint8_t scan_components = 0;
    std::uint64_t scan_data = 0;
};
std::optional<Frame> frame_of(std::span<const std::uint8_t> bytes);
// Why parse_markers and frame_of give none: "missing SOI" when the bytes do not start with
// FF D8, else "marker segment at byte {} has a length below 2".
std::string markers_fault(std::span<const std::uint8_t> bytes);

// What header reading and decoding both ask of a file: a whole scan header with image data
// after it (`readable` needs only the file's length beside the markers). A file cut later (no end-of-image marker, or cut inside its entropy-coded data)
// decodes as far as its data goes. Malformed "truncated: the file ends before its image data".
std::expected<void, Error> readable(std::span<const std::uint8_t> bytes, const Markers& markers);

// Size and orientation, with the checks decoding makes before it reads any pixel.
std::expected<ImageHeader, Error> header(std::span<const std::uint8_t> bytes);

// `default_space` applies when the file has neither an ICC profile nor an EXIF block.
std::expected<Decoded, Error> decode_with_fallback(std::span<const std::uint8_t> bytes, const DecodeOptions& options,
                                                   std::optional<space::NamedSpace> default_space);

// 8-bit grey (components 1) or RGB at full size.
std::expected<convert::Raw, Error> decode_primary(std::span<const std::uint8_t> bytes, std::uint8_t components);

// A grey or RGB file at full size as 8-bit RGBA with alpha 255, written by the JPEG library
// straight into `out`, which holds width x height x 4 bytes of the size the caller read from
// header(); a file of another size is Malformed.
std::expected<void, Error> decode_rgba8_into(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                             std::uint32_t height, std::span<std::uint8_t> out);

// Everything else; `scale_box` asks for a DCT-scaled read no smaller than the image fitted
// into the box.
std::expected<convert::Raw, Error> decode_secondary(std::span<const std::uint8_t> bytes, const Markers& markers,
                                                    std::optional<std::pair<std::uint32_t, std::uint32_t>> scale_box);

// Little-endian 16-bit samples of `precision` bits, shifted to fill the 16-bit range.
std::vector<std::uint16_t> lossless_samples(std::span<const std::uint8_t> bytes, std::uint8_t precision);

}  // namespace zorva::codecs::jpeg
