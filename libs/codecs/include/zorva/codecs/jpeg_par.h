// The program's own baseline JPEG encoder: 8-bit grey, RGB or RGBA pixels become one
// interleaved scan with Huffman tables built for the image, cut into stripes of whole MCU rows
// that are transformed, counted and coded in parallel and joined by restart markers. The
// bytes do not depend on how the work was split among the workers.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "zorva/base/large_pages.h"
#include "zorva/codecs/error.h"

namespace zorva::codecs::jpeg_par {

using Bytes = std::vector<std::uint8_t>;

// ---- Huffman tables

// One count per symbol value.
using Stats = std::array<std::uint64_t, 256>;

// The two lists that define a JPEG Huffman table: bits[l - 1] codes of length l, and the
// symbols in the order their codes are given.
struct HuffSpec {
    std::array<std::uint8_t, 16> bits{};
    std::vector<std::uint8_t> huffval;
    friend bool operator==(const HuffSpec&, const HuffSpec&) = default;
};

// Code lengths from the counts by merging the two rarest entries, with one code held back so
// that no code is all 1-bits, then limited to 16 bits. Counts that are all zero give symbol 0
// a one-bit code.
HuffSpec optimal_table(const Stats& counts);

// The canonical codes of a table, by symbol; length 0: no code.
struct Huff {
    std::array<std::uint16_t, 256> code{};
    std::array<std::uint8_t, 256> length{};

    static Huff build(const HuffSpec& spec);
};

// Appends one DHT segment: `class_id` 0x00 DC luminance, 0x10 AC luminance, 0x01 DC
// chrominance, 0x11 AC chrominance.
void dht(Bytes& out, std::uint8_t class_id, const HuffSpec& spec);

// ---- Blocks and tokens

using Block = std::array<float, 64>;          // 8 x 8 samples, row-major
using Coefs = std::array<std::int16_t, 64>;   // natural order: index 8 * v + u
using Divisors = std::array<float, 64>;       // natural order
using QuantTable = std::array<std::uint16_t, 64>;

// One level-shifted component plane (Y in [-128, 127], Cb and Cr centred on 0).
struct Plane {
    std::vector<float, base::DefaultInitAllocator<float>> data;
    std::size_t width = 0;
    std::size_t height = 0;

    // Allocates width x height samples, not cleared.
    static Plane sized(std::size_t width, std::size_t height);
    // The block whose top-left sample is (8 bx, 8 by); samples past the edge repeat the last
    // column and row.
    Block block(std::size_t bx, std::size_t by) const;
};

// Table 0 (luminance) and 1 (chrominance) for `quality`: 0 counts as 1, above 100 as 100.
std::array<QuantTable, 2> quant_tables(std::uint8_t quality);
Divisors divisors(const QuantTable& table);

// The forward DCT of the block, divided by its quantisation entries and rounded (halves away
// from zero), saturated to 16 bits.
Coefs fdct_quant(const Block& block, const Divisors& divisors);

// All 64 samples the same float, bit for bit: fdct_quant of such a block is its DC alone,
// flat_dc of the sample.
bool is_flat(const Block& block);
std::int16_t flat_dc(float sample, const Divisors& divisors);

// Table order of the statistics and code tables: DC luminance, AC luminance, DC chrominance,
// AC chrominance.
using TableStats = std::array<Stats, 4>;

// One Huffman-coded symbol: bits 0-7 the symbol, bit 8 AC, bit 9 chrominance, bits 10-13 the
// count of extra bits, bits 14-29 the extra bits.
using Token = std::uint32_t;

// Room for the tokens of all stripes of one image: fixed chunks handed out in turn from one
// large buffer, so that the memory written is dense and the buffer's pages can be reused by
// the next image instead of being faulted in anew. Chunks are small because a fresh buffer is
// faulted in by 2 MiB pages: each stripe's last chunk is part empty, and a gain map's
// stripes, mostly flat blocks, fill about ten thousand tokens each.
class TokenPool {
public:
    static constexpr std::size_t CHUNK = std::size_t{1} << 13;  // tokens
    // Enough chunks for stripes of these block counts at 64 tokens a block, the most a block has.
    explicit TokenPool(std::span<const std::size_t> blocks_per_stripe);
    // The next unused chunk; any thread.
    std::span<Token> take();

private:
    std::vector<Token, base::DefaultInitAllocator<Token>> arena_;
    std::atomic<std::size_t> next_{0};
};

// The tokens of one stripe, in order: the filled parts of its chunks.
class TokenList {
public:
    explicit TokenList(TokenPool& pool) : pool_(&pool) {}
    // Room for at least `n` (at most 64) more tokens; write them, then commit the new end.
    Token* room(std::size_t n);
    void commit(Token* end) { at_ = end; }
    // The filled runs, in order (the current one included).
    std::vector<std::span<const Token>> runs() const;

private:
    TokenPool* pool_;
    std::vector<std::span<Token>> full_;  // filled parts of earlier chunks
    std::span<Token> chunk_;
    Token* at_ = nullptr;
};

// Appends the tokens of one block and counts its symbols; `predictor` is the component's DC
// predictor, updated.
void tokenize_block(const Coefs& coefs, std::int32_t& predictor, bool chroma, TokenList& tokens,
                    TableStats& stats);
// The same for a block whose coefficients are all zero but the DC.
void tokenize_dc_only(std::int16_t dc, std::int32_t& predictor, bool chroma, TokenList& tokens, TableStats& stats);

// ---- The encoder

// An application segment to write after the start of image: the marker's second byte (0xE0
// APP0, 0xE1 APP1, ...) and the payload without its length field (at most 65533 bytes).
using AppSegment = std::pair<std::uint8_t, std::vector<std::uint8_t>>;

// Stripes of MCU rows: `rows_per_stripe` MCU rows each (the last one may be shorter).
struct Geometry {
    std::size_t mcu_cols = 0;
    std::size_t mcu_rows = 0;
    std::size_t rows_per_stripe = 0;
    std::size_t stripes = 0;
    std::size_t restart_interval = 0;  // MCUs
};
Geometry geometry(std::size_t width, std::size_t height, bool subsampled);

// The whole file. The caller guarantees width and height of 1 to 65535, `channels` 1, 3 or 4
// (the fourth byte is ignored), at least width x height x channels bytes and payloads that fit
// a segment. A grey image ignores `subsample`; any non-zero value halves chroma both ways.
// Failures: memory that cannot be had (Encode, too large); a broken promise (Encode, internal).
std::expected<Bytes, Error> encode(std::span<const std::uint8_t> pixels, std::size_t width, std::size_t height,
                                   std::uint8_t channels, std::uint8_t quality, std::uint8_t subsample,
                                   std::span<const AppSegment> segments);

}  // namespace zorva::codecs::jpeg_par
