/*
 * Stores a square grid of mask logits as compact text and reads it back. Encoding turns each logit
 * into a signed byte, packs the bytes as raw DEFLATE and writes them as Base64; decoding runs the
 * same steps backwards and insists on exactly side times side cells. An optional rectangle says
 * which part of the image the grid covers. Sampling is separate: it takes decoded logits and
 * usable bounds and blends the cells nearest to a position.
 */
#include "zorva/develop/segmask.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include <zlib.h>

#include "zorva/json/base64.h"

namespace zorva::develop::segmask {

namespace {

// Raw DEFLATE: negative window bits mean no zlib header or trailer.
constexpr int RAW_WINDOW_BITS = -15;
// This is zlib's default level; it affects the compressor only, so inflate_exact has no need of
// it.
constexpr int MEMORY_LEVEL = 8;

std::vector<std::uint8_t> deflate_raw(std::span<const std::uint8_t> bytes) {
    // Zeroed so that the allocator fields are null, which makes zlib use its own.
    z_stream z{};
    // Only memory exhaustion can fail here, which the rest of the program treats as fatal too.
    deflateInit2(&z, COMPRESSION_LEVEL, Z_DEFLATED, RAW_WINDOW_BITS, MEMORY_LEVEL, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream. A buffer of that size lets the single Z_FINISH
    // call below write the whole stream, and the vector is then trimmed to the bytes produced.
    std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(bytes.size())));
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Inflates into exactly `expected` bytes; the stream must end there, never beyond.
std::expected<std::vector<std::uint8_t>, DecodeError> inflate_exact(std::span<const std::uint8_t> in,
                                                                    std::size_t expected) {
    // zlib counts its input in a uInt, so a larger size would be cut short by the cast below.
    if (in.size() > UINT_MAX) return std::unexpected(DecodeError{"segmentation data is too large"});
    std::vector<std::uint8_t> out(expected);
    z_stream z{};
    if (inflateInit2(&z, RAW_WINDOW_BITS) != Z_OK)
        return std::unexpected(DecodeError{"cannot start decompressing segmentation data"});
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // The output buffer can't grow, so data that would inflate to far more than expected stops
    // when it is full.
    const int status = inflate(&z, Z_FINISH);
    const std::size_t produced = z.total_out;
    // Read for the case where the stream hasn't ended: a full buffer points to too many cells,
    // room left over to input that ran out.
    const bool full = z.avail_out == 0;
    inflateEnd(&z);
    const std::string cells = std::to_string(expected);
    if (status == Z_STREAM_END) {
        if (produced != expected)
            return std::unexpected(DecodeError{"segmentation data holds " + std::to_string(produced) +
                                               " cells, expected " + cells});
        return out;
    }
    if (status == Z_DATA_ERROR || status == Z_NEED_DICT)
        return std::unexpected(DecodeError{"segmentation data is not a valid DEFLATE stream"});
    if (status == Z_MEM_ERROR) return std::unexpected(DecodeError{"out of memory decompressing segmentation data"});
    if (full) return std::unexpected(DecodeError{"segmentation data holds more than " + cells + " cells"});
    return std::unexpected(DecodeError{"segmentation data ends before its DEFLATE stream does"});
}

SegMask encode(std::uint32_t side, std::span<const float> logits) {
    // Widened before multiplying, as a side of 65536 squared would wrap to 0 in 32 bits.
    const std::uint64_t n = std::uint64_t{side} * side;
    std::vector<std::uint8_t> bytes;
    if (n != 0 && !logits.empty()) {
        // Surplus logits are ignored. Too few give a shorter stream, which decode() refuses: 10
        // logits for a side of 4 are reported as 10 cells where 16 were expected.
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(n, logits.size()));
        bytes.resize(count);
        // The cast keeps the bit pattern, so -1 is stored as 255 and decode() casts it back to -1.
        for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(quantise(logits[i]));
    }
    return SegMask{side, json::base64_encode(deflate_raw(bytes)), std::nullopt};
}

}  // namespace

std::int8_t quantise(float logit) {
    // Tested first because NaN would pass through the clamp, and converting it to an integer is
    // undefined. Infinities are fine: they clamp to -127 or 127.
    if (std::isnan(logit)) return 0;
    const float scaled = std::round(logit * STEPS_PER_LOGIT);
    return static_cast<std::int8_t>(std::clamp(scaled, -127.0f, 127.0f));
}

SegMask SegMask::from_logits(std::uint32_t side, std::span<const float> logits) { return encode(side, logits); }

// The rectangle is stored as given, without a check; bounds() decides later whether it can be
// used.
SegMask SegMask::from_logits_in(std::uint32_t side, std::span<const float> logits, double x0, double y0, double x1,
                                double y1) {
    SegMask m = encode(side, logits);
    m.rect = std::array{x0, y0, x1, y1};
    return m;
}

std::expected<std::vector<float>, DecodeError> SegMask::decode() const {
    // Checked before anything is allocated, since the side sets the size of the output buffer.
    if (side == 0 || side > MAX_SIDE)
        return std::unexpected(DecodeError{"segmentation grid side " + std::to_string(side) +
                                           " is outside 1.." + std::to_string(MAX_SIDE)});
    auto compressed = json::base64_decode_lenient(data);
    if (!compressed) return std::unexpected(DecodeError{"segmentation data is not Base64 text"});
    auto bytes = inflate_exact(*compressed, std::size_t{side} * side);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    std::vector<float> out(bytes->size());
    // The byte must become signed before it becomes a float, or 255 would read as 255 steps
    // instead of -1. Logits that weren't clamped come back to within half a step.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(static_cast<std::int8_t>((*bytes)[i])) / STEPS_PER_LOGIT;
    return out;
}

// Drops the reason for a failure; decode() is the one to call when it matters.
std::optional<std::vector<float>> SegMask::logits() const {
    auto decoded = decode();
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

// A grid without a rectangle covers the whole unit square, while a non-finite, empty or reversed
// one gives no bounds at all.
std::optional<geom::Rect> SegMask::bounds() const {
    const auto [x0, y0, x1, y1] = rect.value_or(std::array{0.0, 0.0, 1.0, 1.0});
    const bool finite = std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1);
    if (!finite || !(x1 > x0) || !(y1 > y0)) return std::nullopt;
    return geom::Rect{x0, y0, x1, y1};
}

float sample_logit(std::span<const float> logits, std::uint32_t side, const geom::Rect& bounds, double x, double y) {
    // Besides having no cells, a side of 0 would make side - 1 wrap round below.
    if (side == 0) return MISSING_LOGIT;
    const double last = static_cast<double>(side - 1);
    // fmax/fmin rather than clamp: a NaN position lands on a border cell instead of an index.
    auto cell = [&](double p, double p0, double p1) {
        // The half shifts from cell edges to cell centres. With side 4 over 0 to 1, x = 0.5 gives
        // 1.5, an even blend of cells 1 and 2, while x = 0 gives -0.5 and is held at cell 0.
        return std::fmax(0.0, std::fmin((p - p0) / (p1 - p0) * side - 0.5, last));
    };
    const double fx = cell(x, bounds.x0, bounds.x1);
    const double fy = cell(y, bounds.y0, bounds.y1);
    const std::size_t c0 = static_cast<std::size_t>(std::floor(fx));
    const std::size_t r0 = static_cast<std::size_t>(std::floor(fy));
    // On the last column or row the neighbour is the cell itself, so the blend stays inside the
    // grid.
    const std::size_t c1 = std::min<std::size_t>(c0 + 1, side - 1);
    const std::size_t r1 = std::min<std::size_t>(r0 + 1, side - 1);
    const double tx = fx - static_cast<double>(c0);
    const double ty = fy - static_cast<double>(r0);
    auto at = [&](std::size_t r, std::size_t c) -> double {
        const std::size_t i = r * side + c;
        // Cells are stored row by row. One beyond the end of a short list counts as MISSING_LOGIT
        // and is blended in like any other.
        return i < logits.size() ? logits[i] : MISSING_LOGIT;
    };
    return static_cast<float>((1 - ty) * ((1 - tx) * at(r0, c0) + tx * at(r0, c1)) +
                              ty * ((1 - tx) * at(r1, c0) + tx * at(r1, c1)));
}

}  // namespace zorva::develop::segmask
