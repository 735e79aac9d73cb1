// The front door for rendered image files: detect the format, refuse what this library
// does not decode, and hand the bytes to the format's decoder. A failure that escapes a
// decoder is caught here and becomes an ordinary Error.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "zorva/codecs/decoded.h"
#include "zorva/codecs/error.h"
#include "zorva/codecs/sniff.h"
#include "zorva/codecs/space.h"

namespace zorva::codecs {

// The reason given for AVIF files.
inline constexpr const char* AVIF_REASON = "no AV1 decoder is available to decode AVIF images yet";
// The reason given for camera raw files, which the raw library decodes.
inline constexpr const char* RAW_REASON = "camera raw: decode with zorva-raw";
// The reason given for a format whose decoder has not been built into this library yet.
inline constexpr const char* NOT_YET_REASON = "no decoder for this format in this build yet";

// `is_raw` decides whether a classic TIFF stream is a camera raw file (see sniff()).
std::expected<Decoded, Error> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options,
                                     sniff::RawProbe is_raw = sniff::tiff_is_raw);
// The same without detection and without the guard, for callers that run under one.
std::expected<Decoded, Error> decode_unguarded(std::span<const std::uint8_t> bytes, Format format,
                                               const DecodeOptions& options);

// Width, height and orientation, cheaper than a decode where the format allows.
std::expected<ImageHeader, Error> read_header(std::span<const std::uint8_t> bytes,
                                              sniff::RawProbe is_raw = sniff::tiff_is_raw);
std::expected<ImageHeader, Error> read_header_unguarded(std::span<const std::uint8_t> bytes, Format format);

// For bytes known to be JPEG (a preview embedded in a raw file): `default_space` is used
// when the JPEG carries neither an ICC profile nor an EXIF block.
std::expected<Decoded, Error> decode_jpeg_with_fallback(std::span<const std::uint8_t> bytes,
                                                        const DecodeOptions& options,
                                                        std::optional<space::NamedSpace> default_space);

}  // namespace zorva::codecs
