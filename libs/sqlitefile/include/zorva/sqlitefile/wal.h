#pragma once
// How much of a database's write-ahead log has been committed: a reader passes only that
// prefix to `Database::open` (`database.h`).

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "zorva/sqlitefile/database.h"
#include "zorva/sqlitefile/error.h"

namespace zorva::sqlitefile {

// The log's checksum over 32-bit words (big-endian when `big_endian`), carried on from
// (s0, s1); a trailing part of fewer than 8 bytes is left out.
std::pair<std::uint32_t, std::uint32_t> wal_checksum(std::span<const std::uint8_t> bytes, bool big_endian,
                                                     std::uint32_t s0, std::uint32_t s1);

// The number of leading log bytes up to and including the last valid commit frame; 0 for an
// empty log or one without such a frame.
Result<std::size_t> committed_wal_prefix(std::span<const std::uint8_t> image, std::span<const std::uint8_t> wal);
// The same over the files, the log read a run of frames at a time: refused on its header before
// any frame is read.
Result<std::uint64_t> committed_wal_prefix(const ByteSource& image, const ByteSource& wal);

}  // namespace zorva::sqlitefile
