// The workings of the embedded-preview finder, shared by its source files.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "zorva/raw/preview.h"
#include "zorva/tiff/tiff.h"

namespace zorva::raw::preview::detail {

// A byte range of the file that may hold a preview.
struct Candidate {
    std::uint64_t start = 0, length = 0;
};

inline Bytes bytes_of(Bytes file, const Candidate& c) { return file.subspan(c.start, c.length); }

// The position of the first frame header (C0, C1 or C2) met by the marker walk.
std::optional<std::uint64_t> frame_header_at(Bytes jpeg);
bool is_jpeg_xl(Bytes b);
// A JPEG of a Huffman-coded frame, or a JPEG XL stream.
bool usable(Bytes b);
// A copy ending right after the last FF D9, or whole when there is none.
std::vector<std::uint8_t> trimmed(Bytes jpeg);

// One IFD's candidates; `base` applies to JPEGInterchangeFormat only.
void candidates(const tiff::Ifd& ifd, Bytes file, std::uint64_t base, std::vector<Candidate>& out);
// Among `list`, given the largest, the smallest one covering `size`; else the largest.
std::size_t smallest_covering(Bytes file, const std::vector<Candidate>& list, std::size_t largest, std::uint32_t size);

// The longest complete three-component JPEG found by scanning the bytes; its first byte is FF.
std::optional<std::vector<std::uint8_t>> scan_for_jpeg(Bytes file);

// The largest JPEG of the THMB and PRVW boxes of a CR3 file.
std::optional<Bytes> scan_cr3_boxes(Bytes file);

// The largest 8-bit RGB strip image of a CFA TIFF as a little-endian uncompressed TIFF.
std::optional<std::vector<std::uint8_t>> rgb_fallback(const tiff::Tiff& tiff, Bytes file);

}  // namespace zorva::raw::preview::detail
