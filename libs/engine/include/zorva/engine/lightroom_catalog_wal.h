#pragma once
// How much of a catalog's write-ahead log has been committed: the catalog read passes only
// that prefix to the database reader (`lightroom_sqlite.h`).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>

#include "zorva/engine/lightroom_sqlite.h"

namespace zorva::engine::lightroom_catalog {

// The log's checksum over 32-bit words (big-endian when `big_endian`), carried on from
// (s0, s1); a trailing part of fewer than 8 bytes is left out.
std::pair<std::uint32_t, std::uint32_t> wal_checksum(std::span<const std::uint8_t> bytes, bool big_endian,
                                                     std::uint32_t s0, std::uint32_t s1);

// The number of leading log bytes up to and including the last valid commit frame; 0 for an
// empty log or one without such a frame.
std::expected<std::size_t, std::string> committed_wal_prefix(std::span<const std::uint8_t> image,
                                                             std::span<const std::uint8_t> wal);
// The same over the files, the log read a run of frames at a time: refused on its header before
// any frame is read.
std::expected<std::uint64_t, std::string> committed_wal_prefix(const lightroom_sqlite::ByteSource& image,
                                                               const lightroom_sqlite::ByteSource& wal);

}  // namespace zorva::engine::lightroom_catalog
