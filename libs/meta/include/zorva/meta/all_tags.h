#pragma once
// Every EXIF tag of a photo file as display rows for the info panel: group, tag number,
// English name and a readable value. The primary IFD, its EXIF, interoperability and GPS
// IFDs are listed; thumbnails, sub-IFDs and maker notes are not (beyond the raw
// compression and a Panasonic lens row). Rows are for reading only.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/tiff/tiff.h"

namespace zorva::meta::tags {

struct TagRow {
    std::string group;  // "TIFF", "EXIF", "Interop", "GPS" or "Panasonic"
    std::uint16_t tag = 0;
    std::string name;
    std::string value;
    friend bool operator==(const TagRow&, const TagRow&) = default;
};

// Never fails: a file without readable EXIF gives no rows.
std::vector<TagRow> file_tag_rows(std::span<const std::uint8_t> bytes);
std::vector<TagRow> tag_rows(const tiff::Tiff& t);
// One row per entry, in stored order; offsets, pointers and embedded blocks are left out
// except in the "GPS" group.
void rows_of(std::string_view group, const std::vector<tiff::Entry>& entries, std::vector<TagRow>& rows);
void panasonic_lens_row(std::span<const std::uint8_t> bytes, const tiff::Tiff& t, std::vector<TagRow>& rows);

// "Exposure Time", or "Tag 0x0001" for a tag without a name in that group.
std::string name(std::string_view group, std::uint16_t tag);
std::string value_text(std::string_view group, std::uint16_t tag, const tiff::Value& value);
// "—" for a zero denominator; whole numbers without decimals; else at most four decimals.
std::string rational(double numerator, double denominator);
// The first 16 numbers joined by ", ", then " … (N values)" when there are more.
std::string list(std::span<const std::int8_t> v);
std::string list(std::span<const std::uint8_t> v);
std::string list(std::span<const std::int16_t> v);
std::string list(std::span<const std::uint16_t> v);
std::string list(std::span<const std::int32_t> v);
std::string list(std::span<const std::uint32_t> v);
std::string list(std::span<const std::int64_t> v);
std::string list(std::span<const std::uint64_t> v);
std::string list(std::span<const float> v);
std::string list(std::span<const double> v);

}  // namespace zorva::meta::tags
