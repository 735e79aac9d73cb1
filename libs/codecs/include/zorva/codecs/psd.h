// Photoshop documents: the merged image of PSD and PSB files read, with the palette of
// indexed files and the ICC, EXIF and XMP resources; flattened PSD files written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/codecs/decoded.h"
#include "zorva/codecs/encode.h"
#include "zorva/codecs/error.h"

namespace zorva::codecs::psd {

// Malformed with format Psd and `text`.
Error err(std::string text);

// Big-endian reads over the file; a read past the end is Malformed "truncated" and leaves
// the position where it was.
class Rd {
public:
    explicit Rd(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::expected<std::uint16_t, Error> u16();
    std::expected<std::uint32_t, Error> u32();
    std::expected<std::uint64_t, Error> u64();
    std::expected<std::span<const std::uint8_t>, Error> take(std::uint64_t n);
    std::size_t pos() const noexcept { return pos_; }
    std::size_t left() const noexcept { return bytes_.size() - pos_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

struct Resources {
    std::optional<std::vector<std::uint8_t>> icc;   // 1039
    std::optional<std::vector<std::uint8_t>> exif;  // 1058, without a leading "Exif\0\0"
    std::optional<std::vector<std::uint8_t>> xmp;   // 1060, as UTF-8 text without trailing NULs
};

// The resources of an image resource section; parsing stops at the first damaged record.
// Records of other programs' signatures than "8BIM" are stepped over.
Resources resources(std::span<const std::uint8_t> section);

// Appends one record (empty name, data padded to an even size).
void resource_section(std::vector<std::uint8_t>& out, std::uint16_t id, std::span<const std::uint8_t> data);

// Unpacks one PackBits row into `row` (its length is the row's); a write past its end is
// Malformed "RLE row overruns its width", running out of input is not an error.
std::expected<void, Error> unpackbits(std::span<const std::uint8_t> packed, std::span<std::uint8_t> row);

// `count` zero samples, or TooLarge (width, height) when memory cannot be had.
template <class T>
std::expected<std::vector<T>, Error> zeroed(std::size_t count, std::uint64_t width, std::uint64_t height);

std::expected<Decoded, Error> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options);
std::expected<ImageHeader, Error> header(std::span<const std::uint8_t> bytes);

// The sides a written PSD may have at most.
inline constexpr std::uint32_t MAX_SIDE = 30000;

// A flattened PSD (version 1): grey or RGB, 8-bit with RLE or 16-bit raw; alpha is dropped.
std::expected<std::vector<std::uint8_t>, Error> encode(const encode::EncodeImage& image,
                                                      const encode::EncodeMetadata& metadata);

}  // namespace zorva::codecs::psd
