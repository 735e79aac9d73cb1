// ICC profiles as the system reads them: a cleaned description, the data colour space and,
// for plain matrix/curve RGB and curve-only grey profiles, the curves and matrix in our own
// types so that samples can be linearised without the colour-management engine.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "zorva/codecs/space.h"
#include "zorva/codecs/trc.h"
#include "zorva/color/matrix.h"

namespace zorva::codecs::icc {

enum class IccDataSpace : std::uint8_t { Rgb = 0, Grey = 1, Cmyk = 2, Other = 3 };

// What the system can apply itself.
struct IccKind {
    enum class Tag : std::uint8_t { Matrix, Grey, Unusable };
    Tag tag = Tag::Unusable;
    std::array<space::Trc, 3> curves;  // Matrix: red, green, blue
    color::Mat3 to_xyz_d50;            // Matrix: the colorants as columns
    space::Trc curve;                  // Grey
};

struct IccInfo {
    std::optional<std::string> description;
    IccKind kind;
    IccDataSpace data_space = IccDataSpace::Other;
    std::optional<space::NamedSpace> named;  // only for Matrix kinds
};

// The profile's content, or none when the bytes are not a profile the engine can read.
std::optional<IccInfo> parse(std::span<const std::uint8_t> bytes);

// A tone-curve tag ("curv" or "para") in our own type: a "curv" with no entries is Linear,
// with one entry Gamma of entry / 256, with more a Table; a "para" is Parametric. None
// for any other type or a cut-off tag.
std::optional<space::Trc> curve_from_tag(std::span<const std::uint8_t> tag);

// The text of a description tag ("text", "desc" or "mluc"), before cleaning.
std::optional<std::string> text_from_tag(std::span<const std::uint8_t> tag);

}  // namespace zorva::codecs::icc
