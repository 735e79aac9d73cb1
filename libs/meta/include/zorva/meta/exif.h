#pragma once
// A photo's TIFF/EXIF structure into the metadata record: camera and lens, exposure,
// capture time, size, orientation, rating and GPS, with the IPTC block of the TIFF and the
// lens names of Nikon and Panasonic maker notes. Tolerant: an unusable tag leaves its field
// empty; only bytes that are not a TIFF stream are an error.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "zorva/meta/metadata.h"
#include "zorva/tiff/error.h"
#include "zorva/tiff/tiff.h"

namespace zorva::meta::exif {

// From a parsed TIFF (raw decoders parse once and call this).
Metadata from_tiff(const tiff::Tiff& t);

// From the bytes of an EXIF block: a TIFF stream, optionally after the six-byte "Exif\0?"
// identifier of a JPEG APP1 segment.
std::expected<Metadata, tiff::TiffError> try_read_exif(std::span<const std::uint8_t> bytes);
// The same; the empty record when the bytes are not a TIFF stream.
Metadata read_exif(std::span<const std::uint8_t> bytes);
// Whether the capture date read from these bytes is IFD0's DateTime, the last fallback
// (there is no readable DateTimeOriginal or DateTimeDigitized).
bool date_is_date_time(std::span<const std::uint8_t> bytes);

// The text of an ASCII, BYTE or UNDEFINED tag, trimmed; none when empty or only NULs and spaces.
std::optional<std::string> text(const tiff::Ifd* ifd, std::uint16_t tag);

// LensType (0x0051) of a Panasonic maker note.
std::optional<std::string> panasonic_lens(std::span<const std::uint8_t> bytes, const tiff::Tiff& t);
// panasonic_lens, else the same read on the EXIF of the JPEG preview Panasonic raw files
// carry in IFD0 tag 46.
std::optional<std::string> panasonic_maker_note_lens(std::span<const std::uint8_t> bytes, const tiff::Tiff& t);

}  // namespace zorva::meta::exif
