#pragma once
// The box structure of Canon CR3 raw files (ISO base media, brand "crx "): the metadata
// TIFF streams, thumbnail, XMP packet and the tracks' first samples. Ranges point into the
// caller's bytes; nothing is copied and nothing outside the bytes is read.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorva::meta::cr3 {

// Boxes one parse may look at, all walks together.
inline constexpr std::uint32_t BOX_BUDGET = 4096;
// Containers nested deeper than this are not searched for the sample table.
inline constexpr std::uint32_t MAX_TRACK_DEPTH = 12;
// Records and entries one timed-metadata scan may look at.
inline constexpr std::uint32_t TIMED_BUDGET = 4096;

using FourCc = std::array<std::uint8_t, 4>;

struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct BoxRef {
    std::uint64_t body_start = 0;  // after the header (and a uuid box's extended type)
    std::uint64_t end = 0;         // just past the box
    FourCc type{};
    std::optional<std::array<std::uint8_t, 16>> extended_type;
};

// The boxes between `start` and `end`, each taking one unit of `budget`; a box that does
// not fit ends the walk.
std::vector<BoxRef> boxes(std::span<const std::uint8_t> file, std::uint64_t start, std::uint64_t end,
                          std::uint32_t& budget);

struct Cr3Compression {
    std::uint16_t version = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t tile_width = 0;
    std::uint32_t tile_height = 0;
    std::uint8_t bits = 0;
    std::uint8_t planes = 0;
    std::uint8_t cfa_layout = 0;
    std::uint8_t encoding = 0;
    std::uint8_t levels = 0;
    std::uint8_t tile_flags = 0;
    std::uint32_t mdat_header_size = 0;
    std::optional<std::uint8_t> median_bits;

    // A CMP1 body; none when any rule fails.
    static std::optional<Cr3Compression> parse(std::span<const std::uint8_t> body);
    friend bool operator==(const Cr3Compression&, const Cr3Compression&) = default;
};

struct Cr3Rect {
    std::uint16_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const Cr3Rect&, const Cr3Rect&) = default;
};

struct Cr3ImageArea {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    Cr3Rect first_rect;
    Cr3Rect second_rect;
    std::optional<Cr3Rect> third_rect;   // area type 2 only
    std::optional<Cr3Rect> fourth_rect;  // area type 2 only

    // An IAD1 body; none when it is too short or has a zero size.
    static std::optional<Cr3ImageArea> parse(std::span<const std::uint8_t> body);
    friend bool operator==(const Cr3ImageArea&, const Cr3ImageArea&) = default;
};

enum class TrackKind : std::uint8_t { Craw, Jpeg, Other };

struct Cr3Track {
    std::optional<ByteRange> sample;  // first chunk's offset, first sample's size
    TrackKind kind = TrackKind::Other;
    FourCc other_type{};  // the sample entry's type when kind is Other
    std::optional<ByteRange> cmp1;
    std::optional<ByteRange> iad1;
    std::uint16_t width = 0;
    std::uint16_t height = 0;

    std::optional<Cr3Compression> compression(std::span<const std::uint8_t> file) const;
    std::optional<Cr3ImageArea> image_area(std::span<const std::uint8_t> file) const;
};

struct Cr3TimedExif {
    std::vector<std::uint8_t> bytes;  // an embedded TIFF stream
    std::uint32_t tag = 0;            // 34665 EXIF IFD, 37500 maker note
    std::uint16_t record_type = 0;    // 7 to 9
};

struct Cr3 {
    std::vector<Cr3Track> tracks;
    std::array<std::optional<ByteRange>, 4> cmt;  // CMT1 .. CMT4
    std::optional<ByteRange> thumbnail;
    std::optional<ByteRange> xmp;

    // The EXIF items of the timed-metadata ("CTMD") tracks.
    std::vector<Cr3TimedExif> timed_exif(std::span<const std::uint8_t> file) const;
};

// None unless bytes 4..11 read "ftypcrx ".
std::optional<Cr3> parse_cr3(std::span<const std::uint8_t> file);

// CMT1's IFD0 with CMT2 as its EXIF IFD and CMT4 as its GPS IFD, as one classic TIFF.
std::optional<std::vector<std::uint8_t>> merged_exif(const Cr3& cr3, std::span<const std::uint8_t> file);

}  // namespace zorva::meta::cr3
