// Camera maker notes (EXIF tag 37500): the maker's header recognised by its first bytes and
// the IFD behind it read with the maker's byte order and offset origin.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "zorva/tiff/tiff.h"

namespace zorva::tiff {

enum class MakerNoteKind : std::uint8_t {
    Plain = 0, NikonTiff = 1, NikonShort = 2, Sony = 3, Fujifilm = 4, OlympusNew = 5, MakerShort = 6,
    Panasonic = 7, PentaxAoc = 8, PentaxLong = 9
};

struct MakerNote {
    Ifd ifd;
    std::uint64_t base = 0;  // origin of the offsets inside the maker note
    ByteOrder order = ByteOrder::Little;
    MakerNoteKind kind = MakerNoteKind::Plain;
};

// `bytes` is the whole file; `start` and `length` are the MakerNote entry's offset and count.
// `make` does not change the result: the header decides.
std::optional<MakerNote> parse_makernote(std::span<const std::uint8_t> bytes, std::uint64_t start, std::uint64_t length,
                                         ByteOrder order, std::optional<std::string_view> make = std::nullopt);

}  // namespace zorva::tiff
