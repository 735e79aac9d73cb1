// DNG opcode lists: the in-memory model, their tag byte format (read and written here and
// nowhere else), the radius every radial opcode normalises by, re-mapping of the lens
// opcodes onto a crop, and the choice of opcodes the develop step really applies.
//
// Parsing never fails: a truncated list ends early, and an opcode with an unknown id or a
// parameter block that fails its checks is kept as `Other` (raw bytes) so that it is written
// back unchanged but never applied.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace zorva::raw::opcodes {

// The rectangle and sampling pattern of the per-pixel opcodes (ids 7 to 13): a half-open
// rectangle (bottom and right exclusive), the first plane and the number of planes, and the
// row and column pitch.
struct OpcodeArea {
    std::uint32_t top = 0;
    std::uint32_t left = 0;
    std::uint32_t bottom = 0;
    std::uint32_t right = 0;
    std::uint32_t plane = 0;
    std::uint32_t planes = 1;
    std::uint32_t row_pitch = 1;
    std::uint32_t col_pitch = 1;
    friend bool operator==(const OpcodeArea&, const OpcodeArea&) = default;
};

// Opcode 1. Each set: kr0, kr1, kr2, kr3, kt0, kt1. Centre normalised to the image.
struct WarpRectilinear {
    std::vector<std::array<double, 6>> sets;
    double cx = 0.5;
    double cy = 0.5;
    friend bool operator==(const WarpRectilinear&, const WarpRectilinear&) = default;
};

// Opcode 2. Each set: kr0 to kr3.
struct WarpFisheye {
    std::vector<std::array<double, 4>> sets;
    double cx = 0.5;
    double cy = 0.5;
    friend bool operator==(const WarpFisheye&, const WarpFisheye&) = default;
};

// Opcode 14. Each set: kr0 to kr14, kt0, kt1, minimum valid radius, maximum valid radius.
struct WarpRectilinear2 {
    static constexpr std::size_t MIN_RADIUS = 17;
    static constexpr std::size_t MAX_RADIUS = 18;
    std::vector<std::array<double, 19>> sets;
    double cx = 0.5;
    double cy = 0.5;
    bool reciprocal = false;
    bool optional = false;  // bit 0 of the flags it was read with
    friend bool operator==(const WarpRectilinear2&, const WarpRectilinear2&) = default;
};

// Opcode 3: gain 1 + k0 r^2 + k1 r^4 + ... + k4 r^10.
struct FixVignetteRadial {
    std::array<double, 5> k{};
    double cx = 0.5;
    double cy = 0.5;
    friend bool operator==(const FixVignetteRadial&, const FixVignetteRadial&) = default;
};

// Opcode 4.
struct FixBadPixelsConstant {
    std::uint32_t constant = 0;
    std::uint32_t bayer_phase = 0;
    friend bool operator==(const FixBadPixelsConstant&, const FixBadPixelsConstant&) = default;
};

struct BadPoint {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    friend bool operator==(const BadPoint&, const BadPoint&) = default;
};

struct BadRect {
    std::uint32_t top = 0;
    std::uint32_t left = 0;
    std::uint32_t bottom = 0;
    std::uint32_t right = 0;
    friend bool operator==(const BadRect&, const BadRect&) = default;
};

// Opcode 5.
struct FixBadPixelsList {
    std::uint32_t bayer_phase = 0;
    std::vector<BadPoint> points;
    std::vector<BadRect> rects;
    friend bool operator==(const FixBadPixelsList&, const FixBadPixelsList&) = default;
};

// Opcode 6.
struct TrimBounds {
    std::uint32_t top = 0;
    std::uint32_t left = 0;
    std::uint32_t bottom = 0;
    std::uint32_t right = 0;
    friend bool operator==(const TrimBounds&, const TrimBounds&) = default;
};

// Opcode 7: 1 to 65,536 entries.
struct MapTable {
    OpcodeArea area;
    std::vector<std::uint16_t> table;
    friend bool operator==(const MapTable&, const MapTable&) = default;
};

// Opcode 8: 1 to 9 coefficients, constant term first.
struct MapPolynomial {
    OpcodeArea area;
    std::vector<double> coefficients;
    friend bool operator==(const MapPolynomial&, const MapPolynomial&) = default;
};

// Opcode 9. The gain of vertical point v, horizontal point h and map plane p is at
// (v * points_h + h) * map_planes + p.
struct GainMap {
    OpcodeArea area;
    std::uint32_t points_v = 0;
    std::uint32_t points_h = 0;
    double spacing_v = 0;
    double spacing_h = 0;
    double origin_v = 0;
    double origin_h = 0;
    std::uint32_t map_planes = 0;
    std::vector<float> gains;
    friend bool operator==(const GainMap&, const GainMap&) = default;
};

// Opcodes 10 to 13 share one shape: an area and one 32-bit float per row or column step.
template <std::uint32_t Id>
struct AreaValues {
    static constexpr std::uint32_t ID = Id;
    OpcodeArea area;
    std::vector<float> values;
    friend bool operator==(const AreaValues&, const AreaValues&) = default;
};
using DeltaPerRow = AreaValues<10>;
using DeltaPerColumn = AreaValues<11>;
using ScalePerRow = AreaValues<12>;
using ScalePerColumn = AreaValues<13>;

// Any opcode this system does not know or could not accept, kept to be written back.
struct Other {
    std::uint32_t id = 0;
    std::uint32_t flags = 0;
    std::vector<std::uint8_t> params;
    friend bool operator==(const Other&, const Other&) = default;
};

struct Opcode;

// A crop window in whole pixels of the full image.
struct CropWindow {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct Opcode {
    using Variant = std::variant<WarpRectilinear, WarpFisheye, WarpRectilinear2, FixVignetteRadial,
                                 FixBadPixelsConstant, FixBadPixelsList, TrimBounds, MapTable, MapPolynomial, GainMap,
                                 DeltaPerRow, DeltaPerColumn, ScalePerRow, ScalePerColumn, Other>;
    Variant op;

    template <class T> const T* get_if() const noexcept { return std::get_if<T>(&op); }
    template <class T> bool is() const noexcept { return std::holds_alternative<T>(op); }

    // The DNG opcode id (the stored id for Other).
    std::uint32_t id() const noexcept;

    // The opcode re-expressed for the crop `window` of a full_width x full_height image.
    // Only WarpRectilinear, WarpRectilinear2 and FixVignetteRadial are re-mapped; nothing for
    // every other variant, a window that does not fit, a side of 1 pixel or less, a centre
    // that is not finite or a scale that is not a positive finite number.
    std::optional<Opcode> cropped(std::uint32_t full_width, std::uint32_t full_height, CropWindow window) const;

    friend bool operator==(const Opcode&, const Opcode&) = default;
};

// The three lists of one raw image: list 1 (raw samples as stored), list 2 (after scaling to
// the black and white levels), list 3 (demosaiced RGB).
struct OpcodeLists {
    std::vector<Opcode> list1;
    std::vector<Opcode> list2;
    std::vector<Opcode> list3;
    friend bool operator==(const OpcodeLists&, const OpcodeLists&) = default;
};

// At most this many opcodes are read from one list.
inline constexpr std::uint32_t MAX_OPCODES = 4096;

// Big-endian reader over one opcode's parameter bytes. Every read yields nothing when fewer
// bytes remain than it needs, and otherwise advances.
struct Rd {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;

    std::size_t remaining() const noexcept { return bytes.size() - pos; }
    std::optional<std::uint16_t> u16() noexcept;
    std::optional<std::uint32_t> u32() noexcept;
    std::optional<float> f32() noexcept;
    std::optional<double> f64() noexcept;
    // The eight values of an area; a row or column pitch of 0 becomes 1.
    std::optional<OpcodeArea> area() noexcept;
};

// The opcodes of one OpcodeList tag value, in stored order.
std::vector<Opcode> parse_list(std::span<const std::uint8_t> bytes);

// The tag value of a list.
std::vector<std::uint8_t> write_list(std::span<const Opcode> list);

// Appends the eight values of an area, big-endian.
void put_area(std::vector<std::uint8_t>& out, const OpcodeArea& area);

// The largest distance from (cx, cy) to the corners of the rectangle (0, 0)-(right, bottom),
// at least 1e-9; a distance that is not a number is ignored.
double max_radius(double cx, double cy, double right, double bottom) noexcept;

// The opcodes the develop step applies, in list order: an optional WarpRectilinear2 takes the
// place of the one WarpRectilinear or WarpFisheye that directly follows it.
std::vector<std::reference_wrapper<const Opcode>> applied_ops(std::span<const Opcode> list);

}  // namespace zorva::raw::opcodes
