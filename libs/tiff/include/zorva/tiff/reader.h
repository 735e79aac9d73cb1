// Lower-level TIFF reading, for maker notes and decoders that walk IFDs of their own.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "zorva/tiff/tiff.h"

namespace zorva::tiff::reader {

struct Header {
    ByteOrder order = ByteOrder::Little;
    bool bigtiff = false;
    std::uint64_t first_ifd = 0;
};

struct IfdAt {
    Ifd ifd;
    std::uint64_t next = 0;  // absolute position of the next IFD, 0 when none
};

struct Directory {
    std::uint64_t first_entry = 0;
    std::uint64_t to_read = 0;   // entries that fit the input and max_entries
    std::uint64_t declared = 0;  // the count as stored
    std::uint64_t entry_size = 12;
};

struct SpanInfo {
    std::uint64_t count = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
};

std::expected<Header, TiffError> header_with(std::span<const std::uint8_t> bytes, bool variants);
std::expected<Tiff, TiffError> parse(std::span<const std::uint8_t> bytes, const Limits& limits);

// The one IFD at `at`, offsets inside it counted from `base`; the next-IFD link is reported,
// not followed. A fresh parse state (visited set, byte budget) is made for the call.
std::expected<IfdAt, TiffError> parse_ifd_at(std::span<const std::uint8_t> bytes, std::uint64_t at, ByteOrder order,
                                             std::uint64_t base, bool bigtiff, const Limits& limits);

std::expected<Directory, TiffError> directory_entries(std::span<const std::uint8_t> bytes, std::uint64_t at,
                                                      ByteOrder order, bool bigtiff, std::uint64_t max_entries);

std::optional<SpanInfo> entry_span(std::span<const std::uint8_t> bytes, std::uint64_t position, ByteOrder order,
                                   bool bigtiff, std::uint64_t base);

// The value of `type` decoded from exactly these bytes.
Value decode(ByteOrder order, Type type, std::span<const std::uint8_t> bytes);

}  // namespace zorva::tiff::reader
