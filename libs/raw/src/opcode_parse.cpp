// Reading OpcodeList tag values. Every count is checked against the bytes that remain before
// anything is allocated for it, so a hostile count can never make us allocate more than the
// tag itself holds.
#include <algorithm>
#include <bit>
#include <cmath>
#include <tuple>

#include "zorva/raw/opcode.h"

namespace zorva::raw::opcodes {

namespace {

// Turns the big-endian bytes of an opcode list into Opcode values. parse_list walks the records
// and cuts out the parameter bytes of each, parse_params picks a reader by id, and the reader
// takes its fields in order through an Rd cursor that sees just those bytes. A reader that returns
// nullopt does not end the list: parse_list keeps the raw parameters as Other and goes on. A
// truncated record does end it, and the opcodes read up to there are returned.
std::uint32_t be32(const std::uint8_t* p) noexcept {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

bool finite(double v) noexcept { return std::isfinite(v); }

// Reads n doubles into `out`; fails on a short read or a value that is not finite.
template <std::size_t N>
bool read_finite(Rd& rd, std::array<double, N>& out) {
    for (double& v : out) {
        const auto d = rd.f64();
        // On failure `out` may already hold some of the values, so callers drop the whole opcode.
        if (!d || !finite(*d)) return false;
        v = *d;
    }
    return true;
}

// Coefficient sets of the warps: count N in 1..4, then N sets of `N` finite doubles.
template <std::size_t Len>
std::optional<std::vector<std::array<double, Len>>> read_sets(Rd& rd) {
    const auto n = rd.u32();
    if (!n || *n < 1 || *n > 4) return std::nullopt;
    std::vector<std::array<double, Len>> sets(*n);
    for (auto& s : sets) {
        if (!read_finite(rd, s)) return std::nullopt;
    }
    return sets;
}

bool read_centre(Rd& rd, double& cx, double& cy) {
    const auto x = rd.f64();
    const auto y = rd.f64();
    if (!x || !y || !finite(*x) || !finite(*y)) return false;
    cx = *x;
    cy = *y;
    return true;
}

// WarpRectilinear and WarpFisheye: N, N coefficient sets, the centre.
template <class Warp>
std::optional<Opcode> warp(Rd& rd) {
    if (rd.remaining() < 4) return std::nullopt;
    Warp w;
    // The set length comes from the element type of Warp::sets, so one function serves both warps
    // although their sets may differ in length.
    auto sets = read_sets<std::tuple_size_v<typename decltype(w.sets)::value_type>>(rd);
    if (!sets || !read_centre(rd, w.cx, w.cy)) return std::nullopt;
    w.sets = std::move(*sets);
    return Opcode{std::move(w)};
}

// The size is checked exactly: 152 bytes are the 19 doubles of a set, and 24 are the count word
// (4), the centre (16) and the reciprocal word (4). One set therefore needs 176 bytes and two need
// 328.
std::optional<Opcode> warp_rectilinear2(Rd& rd, std::uint32_t flags) {
    constexpr double LIMIT = 1e9;
    const auto n = rd.u32();
    if (!n || *n < 1 || *n > 4) return std::nullopt;
    // Exactly N sets, the centre and the reciprocal word; nothing more, nothing less.
    if (rd.bytes.size() != 152 * std::size_t{*n} + 24) return std::nullopt;
    WarpRectilinear2 w;
    w.sets.resize(*n);
    for (auto& s : w.sets) {
        if (!read_finite(rd, s)) return std::nullopt;
        for (double v : s) {
            if (std::fabs(v) > LIMIT) return std::nullopt;
        }
        const double lo = s[WarpRectilinear2::MIN_RADIUS];
        const double hi = s[WarpRectilinear2::MAX_RADIUS];
        // The lower limit must be strictly below the upper one, so an empty range such as 0.5 to
        // 0.5 turns the whole opcode into Other.
        if (!(0.0 <= lo && lo < hi && hi <= 1.0)) return std::nullopt;
    }
    if (!read_centre(rd, w.cx, w.cy) || std::fabs(w.cx) > 4.0 || std::fabs(w.cy) > 4.0) return std::nullopt;
    const auto reciprocal = rd.u32();
    if (!reciprocal) return std::nullopt;
    w.reciprocal = *reciprocal != 0;
    // Only bit 0 of the flags is kept. applied_ops uses it to leave out the warp that directly
    // follows this opcode.
    w.optional = (flags & 1u) != 0;
    return Opcode{std::move(w)};
}

std::optional<Opcode> fix_vignette_radial(Rd& rd) {
    if (rd.remaining() < 56) return std::nullopt;
    FixVignetteRadial v;
    if (!read_finite(rd, v.k) || !read_centre(rd, v.cx, v.cy)) return std::nullopt;
    return Opcode{v};
}

std::optional<Opcode> fix_bad_pixels_constant(Rd& rd) {
    // The check up front is what makes dereferencing the u32 results below valid.
    if (rd.remaining() < 8) return std::nullopt;
    FixBadPixelsConstant f;
    f.constant = *rd.u32();
    f.bayer_phase = *rd.u32();
    return Opcode{f};
}

std::optional<Opcode> fix_bad_pixels_list(Rd& rd) {
    if (rd.remaining() < 12) return std::nullopt;
    FixBadPixelsList f;
    f.bayer_phase = *rd.u32();
    // Widened to 64 bits so that the size sum below cannot wrap for any pair of 32-bit counts.
    // Three points and two rectangles need 24 + 32 = 56 bytes.
    const std::uint64_t points = *rd.u32();
    const std::uint64_t rects = *rd.u32();
    if (8 * points + 16 * rects > rd.remaining()) return std::nullopt;
    f.points.resize(points);
    // Braced initialisers are evaluated left to right, so the fields are read in file order; plain
    // function arguments would not guarantee that.
    for (BadPoint& p : f.points) p = {*rd.u32(), *rd.u32()};
    f.rects.resize(rects);
    for (BadRect& r : f.rects) r = {*rd.u32(), *rd.u32(), *rd.u32(), *rd.u32()};
    return Opcode{std::move(f)};
}

std::optional<Opcode> trim_bounds(Rd& rd) {
    if (rd.remaining() < 16) return std::nullopt;
    TrimBounds t;
    t.top = *rd.u32();
    t.left = *rd.u32();
    t.bottom = *rd.u32();
    t.right = *rd.u32();
    return Opcode{t};
}

std::optional<Opcode> map_table(Rd& rd) {
    MapTable m;
    const auto area = rd.area();
    const auto count = rd.u32();
    if (!area || !count || *count < 1 || *count > 65536 || rd.remaining() < 2 * std::size_t{*count}) return std::nullopt;
    m.area = *area;
    m.table.resize(*count);
    for (auto& e : m.table) e = *rd.u16();
    return Opcode{std::move(m)};
}

std::optional<Opcode> map_polynomial(Rd& rd) {
    MapPolynomial m;
    const auto area = rd.area();
    const auto degree = rd.u32();
    // A degree of d is followed by d + 1 coefficients, so degree 0 is valid and carries a single
    // constant.
    if (!area || !degree || *degree > 8) return std::nullopt;
    m.area = *area;
    m.coefficients.resize(std::size_t{*degree} + 1);
    for (double& c : m.coefficients) {
        const auto v = rd.f64();
        if (!v || !finite(*v)) return std::nullopt;
        c = *v;
    }
    return Opcode{std::move(m)};
}

std::optional<Opcode> gain_map(Rd& rd) {
    GainMap g;
    const auto area = rd.area();
    const auto pv = rd.u32();
    const auto ph = rd.u32();
    const auto sv = rd.f64();
    const auto sh = rd.f64();
    const auto ov = rd.f64();
    const auto oh = rd.f64();
    const auto planes = rd.u32();
    // The fields are read first and tested together here. A short read yields nullopt without
    // moving the cursor, so one missing field rejects the opcode whatever the later reads
    // returned.
    if (!area || !pv || !ph || !sv || !sh || !ov || !oh || !planes) return std::nullopt;
    if (!finite(*sv) || !finite(*sh) || !finite(*ov) || !finite(*oh)) return std::nullopt;
    std::uint64_t count = 0;
    // The product of three 32-bit counts can exceed 64 bits; a wrapped product could look small
    // enough to pass the size test below. A zero in any count is refused too.
    if (__builtin_mul_overflow(std::uint64_t{*pv}, std::uint64_t{*ph}, &count) ||
        __builtin_mul_overflow(count, std::uint64_t{*planes}, &count) || count == 0) {
        return std::nullopt;
    }
    // Dividing the remaining bytes, rather than multiplying count by 4, keeps this comparison free
    // of overflow.
    if (count > rd.remaining() / 4) return std::nullopt;
    g.area = *area;
    g.points_v = *pv;
    g.points_h = *ph;
    g.spacing_v = *sv;
    g.spacing_h = *sh;
    g.origin_v = *ov;
    g.origin_h = *oh;
    g.map_planes = *planes;
    g.gains.resize(count);
    for (float& v : g.gains) v = *rd.f32();
    return Opcode{std::move(g)};
}

// The per-row and per-column opcodes share one layout: area, count, floats. Unlike in map_table, a
// count of zero is accepted and leaves `values` empty.
template <class T>
std::optional<Opcode> area_values(Rd& rd) {
    T t;
    const auto area = rd.area();
    const auto count = rd.u32();
    if (!area || !count || rd.remaining() / 4 < *count) return std::nullopt;
    t.area = *area;
    t.values.resize(*count);
    for (float& v : t.values) v = *rd.f32();
    return Opcode{std::move(t)};
}

// An unknown id and malformed parameters both return nullopt, which parse_list treats alike. The
// ids here have to agree with Ids in the writer.
std::optional<Opcode> parse_params(std::uint32_t id, std::uint32_t flags, std::span<const std::uint8_t> params) {
    Rd rd{params};
    switch (id) {
        case 1: return warp<WarpRectilinear>(rd);
        case 2: return warp<WarpFisheye>(rd);
        case 3: return fix_vignette_radial(rd);
        case 4: return fix_bad_pixels_constant(rd);
        case 5: return fix_bad_pixels_list(rd);
        case 6: return trim_bounds(rd);
        case 7: return map_table(rd);
        case 8: return map_polynomial(rd);
        case 9: return gain_map(rd);
        case 10: return area_values<DeltaPerRow>(rd);
        case 11: return area_values<DeltaPerColumn>(rd);
        case 12: return area_values<ScalePerRow>(rd);
        case 13: return area_values<ScalePerColumn>(rd);
        case 14: return warp_rectilinear2(rd, flags);
        default: return std::nullopt;
    }
}

}  // namespace

// Like the other scalar reads, this leaves `pos` where it was when too few bytes remain.
std::optional<std::uint16_t> Rd::u16() noexcept {
    if (remaining() < 2) return std::nullopt;
    const std::uint8_t* p = bytes.data() + pos;
    pos += 2;
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::optional<std::uint32_t> Rd::u32() noexcept {
    if (remaining() < 4) return std::nullopt;
    const std::uint32_t v = be32(bytes.data() + pos);
    pos += 4;
    return v;
}

std::optional<float> Rd::f32() noexcept {
    const auto v = u32();
    if (!v) return std::nullopt;
    return std::bit_cast<float>(*v);
}

std::optional<double> Rd::f64() noexcept {
    if (remaining() < 8) return std::nullopt;
    const std::uint64_t hi = be32(bytes.data() + pos);
    const std::uint64_t lo = be32(bytes.data() + pos + 4);
    pos += 8;
    return std::bit_cast<double>((hi << 32) | lo);
}

std::optional<OpcodeArea> Rd::area() noexcept {
    if (remaining() < 32) return std::nullopt;
    OpcodeArea a;
    a.top = *u32();
    a.left = *u32();
    a.bottom = *u32();
    a.right = *u32();
    a.plane = *u32();
    a.planes = *u32();
    // A zero pitch is raised to 1, so stepping by it always advances.
    a.row_pitch = std::max(*u32(), 1u);
    a.col_pitch = std::max(*u32(), 1u);
    return a;
}

std::vector<Opcode> parse_list(std::span<const std::uint8_t> bytes) {
    std::vector<Opcode> out;
    if (bytes.size() < 4) return out;
    const std::uint32_t count = std::min(be32(bytes.data()), MAX_OPCODES);
    std::size_t pos = 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        // `pos` never passes the end, so the subtraction cannot wrap; comparing pos + size instead
        // could overflow where size_t is 32 bits.
        if (bytes.size() - pos < 16) break;
        const std::uint8_t* h = bytes.data() + pos;
        const std::uint32_t id = be32(h);
        // The header is four words: id, version, flags, size. The version at h + 4 is not read.
        const std::uint32_t flags = be32(h + 8);
        const std::uint32_t size = be32(h + 12);
        pos += 16;
        if (bytes.size() - pos < size) break;
        const auto params = bytes.subspan(pos, size);
        // The cursor moves by the declared size, not by what a reader consumed, so a rejected
        // opcode cannot shift the records after it.
        pos += size;
        if (auto op = parse_params(id, flags, params)) {
            out.push_back(std::move(*op));
        } else {
            out.push_back(Opcode{Other{id, flags, std::vector<std::uint8_t>(params.begin(), params.end())}});
        }
    }
    return out;
}

}  // namespace zorva::raw::opcodes
