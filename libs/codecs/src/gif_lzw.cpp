#include "gif_lzw.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace zorva::codecs::other {

namespace {

constexpr unsigned LZW_MAX_CODES = 4096;
constexpr int LZW_MAX_WIDTH = 12;

// Codes read least significant bit first across the sub-blocks.
class GifSubBlockBits {
public:
    GifSubBlockBits(std::span<const std::uint8_t> bytes, std::size_t at) : b_(bytes), pos_(at) {}

    // The next code of `width` bits; none at the terminating sub-block or the end of the file.
    std::optional<unsigned> code(int width) {
        while (bits_ < width) {
            if (left_ == 0) {
                if (ended_ || !next_sub_block()) return std::nullopt;
                continue;
            }
            if (pos_ >= b_.size()) return cut_short();
            acc_ |= std::uint32_t{b_[pos_++]} << bits_;
            bits_ += 8;
            --left_;
        }
        const unsigned c = acc_ & ((1u << width) - 1);
        acc_ >>= width;
        bits_ -= width;
        return c;
    }

    // Past the rest of the data, up to its terminator or the end of the file.
    void skip_rest() {
        pos_ = std::min(b_.size(), pos_ + left_);
        left_ = 0;
        while (!ended_ && next_sub_block()) {
            pos_ = std::min(b_.size(), pos_ + left_);
            left_ = 0;
        }
    }

    bool file_ended() const { return file_ended_; }
    std::size_t position() const { return pos_; }

private:
    bool next_sub_block() {
        if (pos_ >= b_.size()) return cut_short().has_value();
        left_ = b_[pos_++];
        if (left_ == 0) ended_ = true;
        return !ended_;
    }
    std::optional<unsigned> cut_short() {
        ended_ = file_ended_ = true;
        left_ = 0;
        return std::nullopt;
    }

    std::span<const std::uint8_t> b_;
    std::size_t pos_;
    std::size_t left_ = 0;  // bytes left in the current sub-block
    std::uint32_t acc_ = 0;
    int bits_ = 0;
    bool ended_ = false, file_ended_ = false;
};

// The table as giflib keeps it, so that a damaged stream gives giflib's codes too: each code's
// code before it (NONE when it is not made yet) and its last index.
constexpr unsigned NONE = LZW_MAX_CODES + 2;

struct LzwTable {
    std::array<std::uint16_t, LZW_MAX_CODES> prefix, suffix;
};

// The first index of `code`'s string, or NONE where its chain is broken.
unsigned first_index(const LzwTable& t, unsigned code, unsigned clear) {
    for (unsigned steps = 0; code > clear && steps++ < LZW_MAX_CODES;) {
        if (code >= LZW_MAX_CODES) return NONE;
        code = t.prefix[code];
    }
    return code;
}

}  // namespace

LzwDecoded decode_lzw(std::span<const std::uint8_t> bytes, std::size_t at, std::span<std::uint16_t> out) {
    LzwDecoded r;
    if (at >= bytes.size()) {
        r.end = bytes.size();
        r.error = "the file ends before the image data";
        return r;
    }
    const int min_size = bytes[at];
    if (min_size < GIF_MIN_CODE_SIZE || min_size > GIF_MAX_CODE_SIZE) {
        r.end = at + 1;
        r.error = "LZW minimum code size " + std::to_string(min_size) + " is out of range";
        return r;
    }
    const unsigned clear = 1u << min_size, end_code = clear + 1;
    // giflib's indices are bytes: a broken chain's NONE comes out as its low byte there.
    const unsigned index_mask = min_size <= 8 ? 0xFFu : 0xFFFFu;
    LzwTable t;
    t.prefix.fill(NONE);
    unsigned running = clear + 2;  // one past the code being made, counted on every code read
    int width = min_size + 1;
    unsigned last = NONE;
    std::vector<std::uint16_t> stack;
    stack.reserve(LZW_MAX_CODES);
    GifSubBlockBits bits(bytes, at + 1);

    while (r.pixels < out.size()) {
        const auto code = bits.code(width);
        if (!code) {
            r.error = bits.file_ended() ? "the file ends inside the image data" : "the image data ends before the picture is whole";
            break;
        }
        // Codes widen once the table reaches the next power of two (one code after the encoder).
        if (running < LZW_MAX_CODES + 1 && ++running > (1u << width) && width < LZW_MAX_WIDTH) ++width;
        if (*code == end_code) {
            r.error = "the image data ends before the picture is whole";
            break;
        }
        if (*code == clear) {
            t.prefix.fill(NONE);
            running = clear + 2;
            width = min_size + 1;
            last = NONE;
            continue;
        }
        const unsigned made = running - 2;  // the code this one makes
        if (*code < clear) {
            out[r.pixels++] = static_cast<std::uint16_t>(*code);
        } else {
            unsigned trace = *code;
            stack.clear();
            if (t.prefix[*code] == NONE) {
                // The code being made: the previous string and its own first index. Any other
                // code not in the table takes the previous string too (as giflib reads it).
                trace = last;
                const unsigned first = first_index(t, *code == made ? last : *code, clear);
                t.suffix[made] = static_cast<std::uint16_t>(first & index_mask);
                stack.push_back(t.suffix[made]);
            }
            while (stack.size() < LZW_MAX_CODES - 1 && trace > clear && trace < LZW_MAX_CODES) {
                stack.push_back(t.suffix[trace]);
                trace = t.prefix[trace];
            }
            if (stack.size() >= LZW_MAX_CODES - 1 || trace >= LZW_MAX_CODES) {
                r.error = "LZW code " + std::to_string(*code) + " is not in the table";
                break;
            }
            stack.push_back(static_cast<std::uint16_t>(trace & index_mask));
            while (!stack.empty() && r.pixels < out.size()) {
                out[r.pixels++] = stack.back();
                stack.pop_back();
            }
        }
        if (last != NONE && made < LZW_MAX_CODES && t.prefix[made] == NONE) {
            t.prefix[made] = static_cast<std::uint16_t>(last);
            const unsigned first = first_index(t, *code == made ? last : *code, clear);
            t.suffix[made] = static_cast<std::uint16_t>(first & index_mask);
        }
        last = *code;
    }
    // A whole picture stands even when the file ends before its data's terminator.
    if (!r.error) bits.skip_rest();
    r.end = bits.position();
    return r;
}

}  // namespace zorva::codecs::other
