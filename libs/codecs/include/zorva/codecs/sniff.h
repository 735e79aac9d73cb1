// Format detection from a file's leading bytes, whatever its name says.
//
// Pure functions: they never fail, never read outside the buffer, and allocate at most a
// few brand slices and a short stack of IFD offsets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "zorva/codecs/format.h"

namespace zorva::codecs::sniff {

using Bytes = std::span<const std::uint8_t>;

// Decides whether bytes that begin with a classic TIFF header are a camera raw file.
// The raw library supplies the authoritative probe; tiff_is_raw is the built-in default.
using RawProbe = bool (*)(Bytes bytes);

// The format named by the brands of the leading "ftyp" box (Avif, Heif, Jxl, RawOther or
// none). Expects "ftyp" at offset 4.
std::optional<Format> sniff_bmff(Bytes bytes);

// True when a classic TIFF stream is a camera raw file (CR2 signature, DNG version, raw
// compressions, CFA or linear-raw photometrics in IFD0 or its sub-IFDs, Sony's YCbCr CFA),
// false for a rendered TIFF.
bool tiff_is_raw(Bytes bytes);

// The format of a file, or none. A classic TIFF stream is RawTiffLike when `is_raw` says
// so, else Tiff.
std::optional<Format> sniff(Bytes bytes, RawProbe is_raw = tiff_is_raw);

}  // namespace zorva::codecs::sniff
