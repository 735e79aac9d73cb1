// Writing OpcodeList tag values: the inverse of parse_list for every list it can return.
#include <bit>
#include <type_traits>

#include "zorva/raw/opcode.h"

namespace zorva::raw::opcodes {

namespace {

// Serialises opcodes into the big-endian layout that parse_list reads. For each opcode write_list
// lets ParamWriter fill a separate Out, because the byte length of the parameters has to stand
// before them, then appends the header and those bytes to the result. Ids supplies the id and
// flags_of the flags. The format carries no field names, so the order of writes in ParamWriter has
// to match the order of reads in the parser.
class Out {
public:
    std::vector<std::uint8_t> bytes;

    void u16(std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    void u32(std::uint32_t v) {
        // Shifts of 24, 16, 8 and 0 put the high byte first: 0x01030000 becomes 01 03 00 00.
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v >> 32));
        u32(static_cast<std::uint32_t>(v));
    }
    // The bit pattern is copied, not converted, so every value reads back exactly.
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
    void count(std::size_t n) { u32(static_cast<std::uint32_t>(n)); }
    template <std::size_t N>
    void f64s(const std::array<double, N>& values) {
        for (double v : values) f64(v);
    }
};

// The centre follows all the sets, once, however many there are.
template <std::size_t N>
void put_sets(Out& o, const std::vector<std::array<double, N>>& sets, double cx, double cy) {
    o.count(sets.size());
    for (const auto& s : sets) o.f64s(s);
    o.f64(cx);
    o.f64(cy);
}

struct ParamWriter {
    Out& o;

    void operator()(const WarpRectilinear& w) const { put_sets(o, w.sets, w.cx, w.cy); }
    void operator()(const WarpFisheye& w) const { put_sets(o, w.sets, w.cx, w.cy); }
    void operator()(const WarpRectilinear2& w) const {
        put_sets(o, w.sets, w.cx, w.cy);
        // The parser takes any nonzero word as true, so a word of 5 is written back as 1. The
        // `optional` member is not a parameter; flags_of puts it into the record header.
        o.u32(w.reciprocal ? 1 : 0);
    }
    void operator()(const FixVignetteRadial& v) const {
        o.f64s(v.k);
        o.f64(v.cx);
        o.f64(v.cy);
    }
    void operator()(const FixBadPixelsConstant& f) const {
        o.u32(f.constant);
        o.u32(f.bayer_phase);
    }
    void operator()(const FixBadPixelsList& f) const {
        o.u32(f.bayer_phase);
        // Both counts come before both arrays, since the reader checks their combined size before
        // it allocates either.
        o.count(f.points.size());
        o.count(f.rects.size());
        for (const BadPoint& p : f.points) {
            o.u32(p.row);
            o.u32(p.column);
        }
        for (const BadRect& r : f.rects) {
            o.u32(r.top);
            o.u32(r.left);
            o.u32(r.bottom);
            o.u32(r.right);
        }
    }
    void operator()(const TrimBounds& t) const {
        o.u32(t.top);
        o.u32(t.left);
        o.u32(t.bottom);
        o.u32(t.right);
    }
    void operator()(const MapTable& m) const {
        put_area(o.bytes, m.area);
        o.count(m.table.size());
        for (std::uint16_t e : m.table) o.u16(e);
    }
    void operator()(const MapPolynomial& m) const {
        put_area(o.bytes, m.area);
        // The degree is the coefficient count minus one (an empty list writes degree 0 with
        // no coefficient, which reads back as Other).
        o.count(m.coefficients.empty() ? 0 : m.coefficients.size() - 1);
        for (double c : m.coefficients) o.f64(c);
    }
    void operator()(const GainMap& g) const {
        put_area(o.bytes, g.area);
        o.u32(g.points_v);
        o.u32(g.points_h);
        o.f64(g.spacing_v);
        o.f64(g.spacing_h);
        o.f64(g.origin_v);
        o.f64(g.origin_h);
        o.u32(g.map_planes);
        // No gain count is written: the reader derives it as points_v * points_h * map_planes, so
        // `gains` must hold exactly that many. A 3 x 4 grid with one plane needs 12.
        for (float v : g.gains) o.f32(v);
    }
    template <std::uint32_t Id>
    void operator()(const AreaValues<Id>& a) const {
        put_area(o.bytes, a.area);
        o.count(a.values.size());
        for (float v : a.values) o.f32(v);
    }
    // The raw bytes go out unchanged, which is how opcodes the parser could not interpret survive
    // a round trip.
    void operator()(const Other& other) const { o.bytes.insert(o.bytes.end(), other.params.begin(), other.params.end()); }
};

// Flags are kept for just these two types; the parser drops them for the others, which are written
// with 0.
std::uint32_t flags_of(const Opcode& op) {
    if (const auto* w = op.get_if<WarpRectilinear2>()) return w->optional ? 1 : 0;
    if (const auto* o = op.get_if<Other>()) return o->flags;
    return 0;
}

// These numbers are the inverse of the switch in parse_params and have to change together with it.
// AreaValues carries its id as a template argument, so one overload covers its instances.
struct Ids {
    std::uint32_t operator()(const WarpRectilinear&) const { return 1; }
    std::uint32_t operator()(const WarpFisheye&) const { return 2; }
    std::uint32_t operator()(const FixVignetteRadial&) const { return 3; }
    std::uint32_t operator()(const FixBadPixelsConstant&) const { return 4; }
    std::uint32_t operator()(const FixBadPixelsList&) const { return 5; }
    std::uint32_t operator()(const TrimBounds&) const { return 6; }
    std::uint32_t operator()(const MapTable&) const { return 7; }
    std::uint32_t operator()(const MapPolynomial&) const { return 8; }
    std::uint32_t operator()(const GainMap&) const { return 9; }
    template <std::uint32_t Id>
    std::uint32_t operator()(const AreaValues<Id>&) const { return Id; }
    std::uint32_t operator()(const WarpRectilinear2&) const { return 14; }
    std::uint32_t operator()(const Other& o) const { return o.id; }
};

}  // namespace

std::uint32_t Opcode::id() const noexcept { return std::visit(Ids{}, op); }

// Appends to `out` by moving its storage into a temporary Out and back, so existing bytes stay in
// front and are not copied. Leaving out the move back would lose them.
void put_area(std::vector<std::uint8_t>& out, const OpcodeArea& area) {
    Out o;
    o.bytes = std::move(out);
    for (std::uint32_t v : {area.top, area.left, area.bottom, area.right, area.plane, area.planes, area.row_pitch,
                            area.col_pitch}) {
        o.u32(v);
    }
    out = std::move(o.bytes);
}

std::vector<std::uint8_t> write_list(std::span<const Opcode> list) {
    Out o;
    o.count(list.size());
    for (const Opcode& op : list) {
        // A fresh buffer per opcode, so its size is the parameter length alone.
        Out params;
        std::visit(ParamWriter{params}, op.op);
        const std::uint32_t id = op.id();
        o.u32(id);
        // DNG 1.6 introduced opcode 14; everything else says 1.3.
        o.u32(id == 14 ? 0x01060000u : 0x01030000u);
        o.u32(flags_of(op));
        o.count(params.bytes.size());
        o.bytes.insert(o.bytes.end(), params.bytes.begin(), params.bytes.end());
    }
    // `bytes` is a member, not a local variable, so without std::move the return would copy it.
    return std::move(o.bytes);
}

}  // namespace zorva::raw::opcodes
