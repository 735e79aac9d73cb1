// TIFF and BigTIFF files built in memory: IFDs described as builders and laid out with data,
// children and out-of-line values before each IFD, everything at even positions.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "zorva/tiff/error.h"
#include "zorva/tiff/value.h"

namespace zorva::tiff {

struct StripData {
    std::uint32_t rows_per_strip = 0;
    std::vector<std::vector<std::uint8_t>> strips;
};
struct TileData {
    std::uint32_t tile_width = 0;
    std::uint32_t tile_length = 0;
    std::vector<std::vector<std::uint8_t>> tiles;  // left to right, then top to bottom
};
using ImageData = std::variant<StripData, TileData>;

struct IfdBuilder {
    std::vector<IfdBuilder> sub_ifds;          // written under tag 330
    std::optional<ImageData> image;
    std::map<std::uint16_t, Value> entries;
    std::map<std::uint16_t, IfdBuilder> children;  // pointer tags such as 34665 (EXIF)

    IfdBuilder& set(std::uint16_t tag, Value value);
    IfdBuilder& set_child(std::uint16_t tag, IfdBuilder child);
    IfdBuilder& set_image(ImageData data);
};

struct IfdWritten {
    std::uint64_t position = 0;
    std::uint64_t next_field = 0;
};

struct TiffWriter {
    ByteOrder order = ByteOrder::Little;
    bool bigtiff = false;

    std::expected<std::vector<std::uint8_t>, TiffError> write(const std::vector<IfdBuilder>& ifds) const;
    std::expected<IfdWritten, TiffError> write_ifd(std::vector<std::uint8_t>& out, const IfdBuilder& builder,
                                                   std::uint32_t depth) const;
    // Long8 in BigTIFF, else Long (positions above 4 GiB refused).
    std::expected<Value, TiffError> offset_value(const std::vector<std::uint64_t>& positions) const;
};

// The bytes of a value as they stand in a file.
std::vector<std::uint8_t> encode(ByteOrder order, const Value& value);

// Decimal-denominator rationals: 0.5 is 5/10, 1/3 is 333333/1000000.
std::pair<std::uint32_t, std::uint32_t> rational(double x);
std::pair<std::int32_t, std::uint32_t> srational(double x);

void put_u16(ByteOrder order, std::vector<std::uint8_t>& out, std::uint16_t v);
void put_u32(ByteOrder order, std::vector<std::uint8_t>& out, std::uint32_t v);
void put_u64(ByteOrder order, std::vector<std::uint8_t>& out, std::uint64_t v);

}  // namespace zorva::tiff
