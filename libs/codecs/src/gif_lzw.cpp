#include "gif_lzw.h"

#include <algorithm>
#include <array>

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

// Each code's string: the code before it, its last index, its first index and its length.
struct LzwTable {
    std::array<std::uint16_t, LZW_MAX_CODES> prefix{}, suffix{}, first{}, length{};
};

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
    LzwTable t;
    for (unsigned i = 0; i < clear; ++i) {
        t.suffix[i] = t.first[i] = static_cast<std::uint16_t>(i);
        t.length[i] = 1;
    }
    unsigned next = clear + 2;
    int width = min_size + 1;
    std::optional<unsigned> prev;
    GifSubBlockBits bits(bytes, at + 1);

    // The string of `code` written from out[r.pixels], cut where `out` ends.
    const auto emit = [&](unsigned code) {
        const std::size_t n = t.length[code];
        for (std::size_t k = n; k-- > 0; code = t.prefix[code])
            if (r.pixels + k < out.size()) out[r.pixels + k] = t.suffix[code];
        r.pixels = std::min(out.size(), r.pixels + n);
    };
    const auto add = [&](unsigned before, unsigned last_index) {
        if (next >= LZW_MAX_CODES) return;
        t.prefix[next] = static_cast<std::uint16_t>(before);
        t.suffix[next] = static_cast<std::uint16_t>(last_index);
        t.first[next] = t.first[before];
        t.length[next] = static_cast<std::uint16_t>(t.length[before] + 1);
        ++next;
    };

    while (r.pixels < out.size()) {
        const auto code = bits.code(width);
        if (!code) {
            r.error = bits.file_ended() ? "the file ends inside the image data" : "the image data ends before the picture is whole";
            break;
        }
        if (*code == clear) {
            next = clear + 2;
            width = min_size + 1;
            prev.reset();
            continue;
        }
        if (*code == end_code) {
            r.error = "the image data ends before the picture is whole";
            break;
        }
        if (!prev) {
            if (*code >= clear) {
                r.error = "LZW code " + std::to_string(*code) + " is not in the table";
                break;
            }
            emit(*code);
        } else if (*code < next) {
            add(*prev, t.first[*code]);
            emit(*code);
        } else if (*code == next && next < LZW_MAX_CODES) {
            // The code being made: the previous string and its own first index.
            add(*prev, t.first[*prev]);
            emit(*code);
        } else {
            r.error = "LZW code " + std::to_string(*code) + " is not in the table";
            break;
        }
        prev = *code;
        // Codes widen once the table reaches the next power of two (one code after the encoder).
        if (next >= (1u << width) && width < LZW_MAX_WIDTH) ++width;
    }
    // A whole picture stands even when the file ends before its data's terminator.
    if (!r.error) bits.skip_rest();
    r.end = bits.position();
    return r;
}

}  // namespace zorva::codecs::other
