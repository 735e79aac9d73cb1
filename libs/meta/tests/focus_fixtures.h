#pragma once
// Sony files built from the maker-note layout: IFD0 with Make, Model and Orientation, an
// EXIF IFD whose MakerNote is "SONY DSC " and three NULs (or nothing) before an IFD whose
// offsets count from the start of the TIFF stream.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fixtures.h"

namespace zorva::meta::testing {

struct NoteEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;  // TIFF field type code
    std::uint32_t count = 0;
    Bytes data;              // count x type size bytes, already in the note's byte order
};

Bytes u16s(tiff::ByteOrder order, const std::vector<std::uint16_t>& v);
NoteEntry short_entry(tiff::ByteOrder order, std::uint16_t tag, const std::vector<std::uint16_t>& v);
NoteEntry byte_entry(std::uint16_t tag, std::uint8_t v);
NoteEntry undefined_entry(std::uint16_t tag, const Bytes& b);

// Sony's substitution of enciphered tags: b³ mod 249 below 249.
std::uint8_t sony_encipher(std::uint8_t b);
// 0x9402 holding `size` bytes, with the focus mode at 22 and the area used at 23.
NoteEntry area_used_entry(std::uint8_t mode_byte, std::uint8_t area_used, std::size_t size = 24);

// The note's bytes when it starts at `at` in the stream.
Bytes maker_note(const std::vector<NoteEntry>& entries, std::uint64_t at, tiff::ByteOrder order, bool sony_header);

struct SonyShot {
    std::string make = "SONY";
    std::string model = "ILCE-1";
    std::optional<std::uint16_t> orientation;
    std::vector<NoteEntry> note;
    bool sony_header = true;
    tiff::ByteOrder order = tiff::ByteOrder::Little;
    // Pixel data written with IFD0, which puts it ahead of the EXIF IFD.
    std::size_t strip_bytes = 0;
};

// The TIFF stream of the shot.
Bytes sony_tiff(const SonyShot& shot);

}  // namespace zorva::meta::testing
