// The makers' raw decoders reached through the decode dispatch, and the small structural
// finders the probe asks. `max_bytes` bounds a decoder's sample memory.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zorva/meta/cr3.h"
#include "zorva/raw/raw_image.h"
#include "zorva/raw/tiffraw.h"
#include "zorva/tiff/tiff.h"

namespace zorva::raw::vendor {

using Bytes = std::span<const std::uint8_t>;
using Decoded = std::expected<RawImage, RawError>;

namespace arw { Decoded decode(Bytes bytes, bool metadata_only, std::uint64_t max_bytes = tiffraw::DEFAULT_MAX_BYTES); }
namespace cr2 { Decoded decode(Bytes bytes, bool metadata_only, std::uint64_t max_bytes = tiffraw::DEFAULT_MAX_BYTES); }
namespace cr3 { Decoded decode(Bytes bytes, bool metadata_only, std::uint64_t max_bytes = tiffraw::DEFAULT_MAX_BYTES); }
namespace nef { Decoded decode(Bytes bytes, bool metadata_only, std::uint64_t max_bytes = tiffraw::DEFAULT_MAX_BYTES); }
namespace raf {
Decoded decode(Bytes bytes, bool metadata_only, std::uint64_t max_bytes = tiffraw::DEFAULT_MAX_BYTES);

// The fixed big-endian header of a RAF file.
struct Header {
    std::string format_version;  // 4 characters at 16
    std::string camera_id;       // 8 characters at 20
    std::string model;           // at 28, up to 32 characters
    std::uint64_t jpeg_offset = 0, jpeg_length = 0;            // as stored at 84 and 88
    std::uint64_t meta_offset = 0, meta_length = 0;            // at 92 and 96
    std::uint64_t container_offset = 0, container_length = 0;  // at 100 and 104
    std::optional<Bytes> jpeg;  // the camera JPEG, cut at the end of the bytes given
};
// From the whole file or a leading part of it (more than 107 bytes).
std::expected<Header, RawError> header(Bytes bytes);
// The IFD of the raw strip (tags 0xF007 and 0xF008) inside the raw container, a TIFF whose
// IFD0 points at it through tag 0xF000.
std::expected<tiff::Ifd, RawError> raw_ifd(Bytes container, const tiff::Tiff& tiff);
}  // namespace raf

namespace orf {
Decoded decode(Bytes bytes, bool metadata_only, std::uint64_t max_bytes = tiffraw::DEFAULT_MAX_BYTES);
// The preview JPEG named by sub-IFD 0x2020 of the Olympus maker note, cut at the file end.
std::optional<Bytes> preview(Bytes bytes);
}  // namespace orf
namespace rw2 { Decoded decode(Bytes bytes, bool metadata_only, std::uint64_t max_bytes = tiffraw::DEFAULT_MAX_BYTES); }
namespace pef { Decoded decode(Bytes bytes, bool metadata_only, std::uint64_t max_bytes = tiffraw::DEFAULT_MAX_BYTES); }
namespace srw { Decoded decode(Bytes bytes, bool metadata_only, std::uint64_t max_bytes = tiffraw::DEFAULT_MAX_BYTES); }

namespace erf {
Decoded decode(Bytes bytes, bool metadata_only, std::uint64_t max_bytes = tiffraw::DEFAULT_MAX_BYTES);
// The CFA IFD of a file whose make contains "EPSON".
const tiff::Ifd* raw_ifd(const tiff::Tiff& tiff, std::uint64_t file_length);
}  // namespace erf

namespace mef {
Decoded decode(Bytes bytes, bool metadata_only, std::uint64_t max_bytes = tiffraw::DEFAULT_MAX_BYTES);
// A "MAMIYA" file's first 12-bit CFA IFD in one packed strip of exactly width x 1.5 x height bytes.
const tiff::Ifd* raw_ifd(const tiff::Tiff& tiff, std::uint64_t file_length);
}  // namespace mef

namespace hasselblad {
// A CfaTiff file through the DNG reader; a file without colour matrices takes its colour
// description from the TIFF embedded in IFD0's tag 50459, when there is a usable one.
// `max_bytes` bounds the decoded samples.
Decoded decode(Bytes bytes, bool metadata_only, std::uint64_t max_bytes = tiffraw::DEFAULT_MAX_BYTES);

struct RgbPreview {
    const tiff::Ifd* ifd = nullptr;
    tiff::ImageInfo info;
};
// The largest uncompressed 8-bit RGB strip image of the file (the later IFD among equals).
std::optional<RgbPreview> rgb_preview(const tiff::Tiff& tiff);
}  // namespace hasselblad

namespace crx {
struct Range {
    std::uint64_t offset = 0, length = 0;
    friend bool operator==(const Range&, const Range&) = default;
};
// The tile, plane and subband headers of one CRX raw sample, relative to its start.
std::expected<std::vector<Range>, RawError> header_ranges(Bytes sample, const meta::cr3::Cr3Compression& compression);
}  // namespace crx

namespace kodak {
// A "KODAK" file's CFA IFD: one 12-bit, two-component lossless JPEG chunk of half the image
// width, and a 4096-entry response curve in tag 291.
const tiff::Ifd* raw_ifd(const tiff::Tiff& tiff, Bytes bytes, std::uint64_t file_length);
// The Kodak maker IFD at IFD0's tag 33424.
std::optional<tiff::Ifd> kodak_ifd(Bytes bytes, std::uint64_t file_length, tiff::ByteOrder order,
                                   const tiff::Ifd& ifd0);
// Black per 2 x 2 position from the samples' own histogram.
BlackLevel measured_black(std::span<const std::uint16_t> samples, std::size_t count, std::size_t row_width);
// The Kodak path of the decode dispatch; `max_bytes` bounds the decoded samples.
Decoded decode(Bytes bytes, bool metadata_only, std::uint64_t max_bytes);
}  // namespace kodak

}  // namespace zorva::raw::vendor
