// Reading and writing the tag values of profile gain table maps. The exact length is checked
// before the gains are converted or allocated.
#include <algorithm>
#include <bit>
#include <cmath>

#include "zorva/raw/gain_table.h"

namespace zorva::raw::gaintable {

namespace {

using tiff::ByteOrder;

class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, ByteOrder order) : bytes_(bytes), big_(order == ByteOrder::Big) {}

    // The caller has checked the length; reads past the end are programming errors.
    std::uint16_t u16(std::size_t at) const {
        const std::uint8_t* p = bytes_.data() + at;
        return big_ ? static_cast<std::uint16_t>((p[0] << 8) | p[1]) : static_cast<std::uint16_t>((p[1] << 8) | p[0]);
    }
    std::uint32_t u32(std::size_t at) const {
        const std::uint8_t* p = bytes_.data() + at;
        std::uint32_t v = 0;
        // Collects the most significant byte first in both cases; little-endian data is simply
        // read from the last byte back.
        for (int i = 0; i < 4; ++i) v = (v << 8) | p[big_ ? i : 3 - i];
        return v;
    }
    float f32(std::size_t at) const { return std::bit_cast<float>(u32(at)); }
    double f64(std::size_t at) const {
        const std::uint64_t a = u32(at), b = u32(at + 4);
        // In big-endian data the high word comes first, in little-endian data the low word, so the
        // halves swap along with the bytes inside them.
        return std::bit_cast<double>(big_ ? (a << 32) | b : (b << 32) | a);
    }

private:
    std::span<const std::uint8_t> bytes_;
    bool big_;
};

// Appends values in the order of the calls, so the sequence of calls is the file layout.
class Writer {
public:
    explicit Writer(ByteOrder order) : big_(order == ByteOrder::Big) {}
    std::vector<std::uint8_t> bytes;

    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (big_ ? 24 - 8 * i : 8 * i)));
    }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void f64(double v) {
        const auto u = std::bit_cast<std::uint64_t>(v);
        const auto hi = static_cast<std::uint32_t>(u >> 32), lo = static_cast<std::uint32_t>(u);
        u32(big_ ? hi : lo);
        u32(big_ ? lo : hi);
    }
    // Clamps to the largest 32-bit count instead of wrapping.
    void count(std::size_t n) { u32(static_cast<std::uint32_t>(std::min<std::size_t>(n, UINT32_MAX))); }

private:
    bool big_;
};

// IEEE 754 half precision widened exactly: subnormals, infinities and NaN payloads kept.
float half_to_float(std::uint16_t h) {
    const std::uint32_t sign = std::uint32_t{h & 0x8000u} << 16;
    const std::uint32_t exp = (h >> 10) & 0x1f;
    std::uint32_t mant = h & 0x3ffu;
    if (exp == 0x1f) return std::bit_cast<float>(sign | 0x7f800000u | (mant << 13));
    // Adding 112 moves the exponent bias from 15 to 127: 0x3C00 has exponent 15, which becomes
    // 127, giving 0x3F800000 or 1.0.
    if (exp != 0) return std::bit_cast<float>(sign | ((exp + 112) << 23) | (mant << 13));
    if (mant == 0) return std::bit_cast<float>(sign);
    // Subnormal: normalise the mantissa.
    std::uint32_t e = 113;
    // Shifts until the leading bit reaches the implicit position, lowering the exponent each time.
    // 0x0001 takes ten shifts, so e drops from 113 to 103, which is 2^-24. A zero mantissa has
    // returned above and could not end this loop.
    while ((mant & 0x400u) == 0) {
        mant <<= 1;
        --e;
    }
    return std::bit_cast<float>(sign | (e << 23) | ((mant & 0x3ffu) << 13));
}

// An axis with a single point has no distance to measure, so its spacing may be zero or negative
// but must still be finite.
bool axis_ok(double spacing, std::uint32_t points) { return std::isfinite(spacing) && (spacing > 0.0 || points == 1); }

}  // namespace

// Returns a map only if all fields pass; a failure at any step gives nullopt and no partial
// result.
std::optional<GainTableMap> GainTableMap::parse_in(std::span<const std::uint8_t> bytes, ByteOrder order, bool version2) {
    if (bytes.size() < 64) return std::nullopt;
    const Reader rd(bytes, order);
    const std::uint32_t pv = rd.u32(0), ph = rd.u32(4), pn = rd.u32(40);
    // Widened to 64 bits so that two large 32-bit counts cannot wrap into a small product. A zero
    // on either axis is refused by the lower bound.
    const std::uint64_t points = std::uint64_t{pv} * ph;
    if (points < 1 || points > MAX_MAP_POINTS) return std::nullopt;
    const std::uint64_t count = points * pn;
    if (count < 1 || count > MAX_GAINS) return std::nullopt;

    GainTableMap m;
    m.points_v = pv;
    m.points_h = ph;
    m.table_points = pn;
    m.spacing_v = rd.f64(8);
    m.spacing_h = rd.f64(16);
    m.origin_v = rd.f64(24);
    m.origin_h = rd.f64(32);
    if (!axis_ok(m.spacing_v, pv) || !axis_ok(m.spacing_h, ph)) return std::nullopt;
    if (!std::isfinite(m.origin_v) || !std::isfinite(m.origin_h)) return std::nullopt;
    for (std::size_t i = 0; i < 5; ++i) {
        m.input_weights[i] = rd.f32(44 + 4 * i);
        if (!std::isfinite(m.input_weights[i])) return std::nullopt;
    }

    // The shorter layout has no type field: its gains are 32-bit floats, which is type 3.
    std::size_t header = 64;
    std::uint32_t data_type = 3;
    float gain_min = 0.0f, gain_max = 1.0f;
    if (version2) {
        if (bytes.size() < 80) return std::nullopt;
        data_type = rd.u32(64);
        m.gamma = rd.f32(68);
        gain_min = rd.f32(72);
        gain_max = rd.f32(76);
        // The negated range test also refuses a NaN gamma. The type has to be limited here because
        // it indexes ENTRY_SIZE below.
        if (!(m.gamma >= 0.25f && m.gamma <= 4.0f) || data_type > 3) return std::nullopt;
        header = 80;
    }
    static constexpr std::size_t ENTRY_SIZE[4] = {1, 2, 2, 4};
    // Trailing bytes are refused as well as missing ones. A 2 x 2 grid with 257 table points and
    // 16-bit entries in the longer layout needs 80 + 1028 * 2 = 2136 bytes.
    if (bytes.size() != header + count * ENTRY_SIZE[data_type]) return std::nullopt;

    m.gains.resize(count);
    // Used by the integer types only: byte 51 in a range of 0 to 2 gives 51 / 255 * 2 = 0.4. The
    // range is not checked itself, but a non-finite gain that comes from it is refused below.
    const float span = gain_max - gain_min;
    for (std::size_t i = 0; i < count; ++i) {
        float g = 0.0f;
        switch (data_type) {
            case 0: g = gain_min + (static_cast<float>(bytes[header + i]) / 255.0f) * span; break;
            case 1: g = gain_min + (static_cast<float>(rd.u16(header + 2 * i)) / 65535.0f) * span; break;
            case 2: g = half_to_float(rd.u16(header + 2 * i)); break;
            default: g = rd.f32(header + 4 * i); break;
        }
        // Refuses NaN, infinities and negatives; -0 passes.
        if (!(g >= 0.0f) || std::isinf(g)) return std::nullopt;
        m.gains[i] = g;
    }
    return m;
}

// Writes gains as 32-bit floats, whatever type they were read from. The longer layout is used only
// when gamma differs from 1, the one field the shorter layout cannot carry.
GainTableBytes GainTableMap::to_bytes(ByteOrder order) const {
    GainTableBytes out;
    out.version2 = gamma != 1.0f;
    Writer w(order);
    w.bytes.reserve((out.version2 ? 80 : 64) + 4 * gains.size());
    // The order has to match the offsets in parse_in: grid counts at 0 and 4, four doubles from 8,
    // table_points at 40 and the weights from 44 to 63.
    w.count(points_v);
    w.count(points_h);
    w.f64(spacing_v);
    w.f64(spacing_h);
    w.f64(origin_v);
    w.f64(origin_h);
    w.count(table_points);
    for (float v : input_weights) w.f32(v);
    if (out.version2) {
        // Type 3 marks float gains. The range 0 to 1 after gamma completes the 80-byte header and
        // does not scale them.
        w.u32(3);
        w.f32(gamma);
        w.f32(0.0f);
        w.f32(1.0f);
    }
    for (float g : gains) w.f32(g);
    out.bytes = std::move(w.bytes);
    return out;
}

}  // namespace zorva::raw::gaintable
