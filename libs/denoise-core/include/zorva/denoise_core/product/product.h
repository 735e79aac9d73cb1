#pragma once
// The denoised-picture file: a full-size linear RGB picture stored as 16-bit floats, in
// strips of 128 rows that are deflated on their own (so a preview reads only the strips under
// its window), under a header naming the product key it was made for.
//
//   "BNDN", version 1 (u32; only its first byte is read), header length L (u32, ≤ 4096),
//   the header (compact JSON: width, height, strip, key), one (compressed length, CRC-32)
//   pair of u32 per strip, then the strips back to back; all integers little-endian.
//   A strip inflates to six planes of width × rows bytes: low and high bytes of red, green, blue.
//
// Every function may be called from any thread, several at once on different files.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/denoise_core/product/error.h"
#include "zorva/denoise_core/reserve.h"
#include "zorva/raster/image.h"

namespace zorva::denoise_core::product {

template <class T>
using Result = std::expected<T, ProductError>;

inline constexpr std::uint64_t STRIP_ROWS = 128;
inline constexpr std::uint64_t MAX_SIDE = 131'072;
inline constexpr std::uint64_t MAX_PIXELS = 110'000'000;
inline constexpr std::uint64_t MAX_HEADER = 4096;
inline constexpr std::uint32_t MAX_SCALE = 4096;

// The largest compressed strip a file of this width may hold: twice the largest raw strip,
// plus 4096.
constexpr std::uint64_t strip_bound(std::uint64_t width) { return width * 1536 + 4096; }

struct Header {
    std::uint64_t width = 0, height = 0, strip = 0;
    std::string key;
    friend bool operator==(const Header&, const Header&) = default;
};

struct StripEntry {
    std::uint64_t length = 0;
    std::uint32_t crc = 0;
    friend bool operator==(const StripEntry&, const StripEntry&) = default;
};

// The front of a file: its header, its strip table and the length these imply.
struct Start {
    Header header;
    std::vector<StripEntry> strips;
    std::uint64_t total_len = 0;
};

// A rectangle of the picture in pixels.
struct Window {
    std::uint64_t left = 0, top = 0, width = 0, height = 0;
};

// Bytes read in order from the start of a file.
class ByteReader {
public:
    virtual ~ByteReader() = default;
    // Fills all of `into`; an Io error when the bytes end first or the system fails.
    virtual Result<void> read_exact(std::span<std::uint8_t> into) = 0;
};

// Stores `picture` at `path` for `key`: made complete and synced under "{path stem}.tmp",
// then renamed over the path (an earlier file stays as it was on failure, and no temporary
// file is left). The path's folder is made when missing.
Result<void> write(const std::filesystem::path& path, std::string_view key, const raster::RgbImage& picture);

// Reads and checks the fixed fields, the header and the strip table; `reader` is left at the
// first byte of the first strip.
Result<Start> read_start(ByteReader& reader);
// The header of the file at `path` (its strip table read and checked; the length not compared).
Result<Header> read_header_at(const std::filesystem::path& path);
// True only when the file's front reads, it was made for `key` and it has the length it says.
bool is_current(const std::filesystem::path& path, std::string_view key);

// The part of the picture under `window` (all of it without one) reduced by `scale` (0 as 1,
// at most 4096): each output pixel the mean of a block of scale × scale pixels. Whole, the
// blocks at the right and bottom may be narrower or shorter; a window keeps whole blocks only.
Result<raster::RgbImage> read_window(const std::filesystem::path& path, std::string_view key,
                                     std::optional<Window> window, std::uint64_t scale);
Result<raster::RgbImage> read(const std::filesystem::path& path, std::string_view key, std::uint64_t scale);

// target = target + (source − target) × amount, the amount held to 0..1 (0 when not finite);
// false, leaving the target as it is, when the sizes differ.
bool blend(raster::RgbImage& target, const raster::RgbImage& source, float amount);

// `count` copies of `value`, or the memory error instead of an abort when they can't be had.
template <class Vec>
std::expected<Vec, ProductError> allocate(std::size_t count, const typename Vec::value_type& value) {
    return reserve_or<Vec>(count, value, [] { return ProductError::no_memory(); });
}

}  // namespace zorva::denoise_core::product
