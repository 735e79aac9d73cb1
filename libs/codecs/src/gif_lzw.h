#pragma once
// The image data of a GIF image block: its LZW minimum code size, then sub-blocks of LZW codes
// up to an empty one. Our own decoder, as giflib refuses minimum code sizes above 8, which
// other readers take (a 16-colour picture coded at size 11).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zorva::codecs::other {

// Smallest and largest minimum code size read: giflib reads 0 to 8; at 12 the clear code would
// leave no code free.
inline constexpr int GIF_MIN_CODE_SIZE = 0;
inline constexpr int GIF_MAX_CODE_SIZE = 11;

struct LzwDecoded {
    std::size_t pixels = 0;            // indices written, from the first
    std::size_t end = 0;               // the byte after the block's terminator (after the data read when it failed)
    std::optional<std::string> error;  // why the block's data stopped before `out` was full
};

// Decodes the image data starting at `at` (its code size byte) into `out`, one colour index
// per pixel in the file's order, until `out` is full; codes beyond that are skipped. A clear
// code resets the table; a full table of 4,096 codes is used on until the next clear. Codes
// come out as giflib's, damaged streams too: a code not in the table yet stands for the
// previous string and an index made of its broken chain; only a string that cannot be
// traced fails.
LzwDecoded decode_lzw(std::span<const std::uint8_t> bytes, std::size_t at, std::span<std::uint16_t> out);

}  // namespace zorva::codecs::other
