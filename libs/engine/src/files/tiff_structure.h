#pragma once
// A TIFF's structure read where it lies, a directory at a time through bounded reads: where
// cameras and converters write their directories after the data they describe, the first
// megabyte of a large file holds only its header.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "sparse_buffer.h"
#include "zorva/base/error.h"
#include "zorva/engine/files/read.h"

namespace zorva::engine::files::detail {

// What the structure may take to read: its directories and the values they point at.
inline constexpr std::uint64_t STRUCTURE_LIMIT = std::uint64_t{32} << 20;

// A buffer as long as the structure reaches into the file, holding `head` (the file's first
// bytes), every directory reached from the header (sub-directories, EXIF and GPS ones
// included) and their out-of-line values, zeros elsewhere; none when the header is no TIFF's
// or the structure needs more than STRUCTURE_LIMIT.
std::expected<std::unique_ptr<SparseBuffer>, base::ErrorCause> read_tiff_structure(const OpenFile& file,
                                                                                   const std::string& path,
                                                                                   std::span<const std::uint8_t> head);

}  // namespace zorva::engine::files::detail
