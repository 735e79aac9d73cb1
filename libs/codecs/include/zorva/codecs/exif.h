// The two EXIF facts decoding needs (orientation, and whether the file declares Adobe RGB
// through the interoperability index), read by a minimal IFD reader over a borrowed TIFF
// stream. Nothing here fails: unreadable input gives empty answers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zorva::codecs::exif {

// One IFD entry: where its 4-byte value field lies, and its count, tag and type. The
// value is decoded only on request.
struct Entry {
    std::uint64_t value_at = 0;
    std::uint32_t count = 0;
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
};

struct Ifd {
    std::vector<Entry> entries;
    std::uint32_t next = 0;  // next-IFD offset, 0 when absent
};

// Byte size of a TIFF field type 1..13; none for any other type.
std::optional<std::uint32_t> type_size(std::uint16_t type) noexcept;

// A view of a TIFF stream; offsets count from its first byte.
struct Tiff {
    std::span<const std::uint8_t> bytes;
    bool little_endian = true;

    // The stream's header: "II" or "MM", magic 42 and the first IFD offset; none otherwise.
    static std::optional<std::pair<Tiff, std::uint32_t>> open(std::span<const std::uint8_t> bytes);

    // The IFD at `offset`: none when its count lies outside the stream, exceeds 4,096, or any
    // entry's tag, type or count is cut off.
    std::optional<Ifd> ifd(std::uint64_t offset) const;

    // A scalar read at the entry's value field: the first byte of BYTE or UNDEFINED, the first
    // 16-bit value of SHORT, the first 32-bit value of LONG or IFD; none for other types or a
    // field outside the stream.
    std::optional<std::uint32_t> scalar(const Entry& e) const;

    std::optional<std::uint16_t> u16_at(std::uint64_t offset) const;
    std::optional<std::uint32_t> u32_at(std::uint64_t offset) const;

    // The bytes of an entry's value (inline when they fit in 4 bytes, else at the offset in
    // the value field); none for an unknown type, an overflowing size or data outside.
    std::optional<std::span<const std::uint8_t>> data(const Entry& e) const;
};

struct ExifSummary {
    std::optional<std::uint16_t> orientation;  // 1..8 when present
    bool adobe_rgb = false;
    friend bool operator==(const ExifSummary&, const ExifSummary&) = default;
};

// Orientation from IFD0; Adobe RGB when the EXIF IFD's ColorSpace is 65535 and the
// interoperability index begins "R03". Input that is not a TIFF stream gives the empty summary.
ExifSummary summarize(std::span<const std::uint8_t> tiff_stream);

}  // namespace zorva::codecs::exif
