#pragma once
// A camera look fitted to the camera's embedded JPEG and a raw's starting colour (the as-shot
// white, the camera transform for it and the look when one was fitted); the lens geometry the
// fit follows; and the runtime form of a look's hue/saturation table.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zorva/color/matrix.h"
#include "zorva/pipeline/tone.h"
#include "zorva/raw/color.h"
#include "zorva/raw/hsv_table.h"
#include "zorva/raw/opcode.h"

namespace zorva::looks {

using raw::profile::HsvTable;
using raw::profile::Lanes;

// A fitted camera look: applied to working RGB after the camera transform.
struct CameraLook {
    std::optional<HsvTable> hue_sat;
    color::Mat3 matrix = color::Mat3::identity();
    pipeline::tone::CameraTone tone;
};

// A hue/saturation/value table applied to linear Rec. 2020 colour in linear ProPhoto RGB
// (D50), keeping the colour's luminance. Borrows the table: whoever owns it outlives this.
class HueSat {
public:
    // No table when the matrix into the table's space is degenerate.
    explicit HueSat(const HsvTable& table);
    // It keeps the table's address: a temporary table would be gone before the first colour.
    explicit HueSat(HsvTable&&) = delete;

    const HsvTable* table() const noexcept { return table_; }
    const color::Mat3f& to_table() const noexcept { return to_table_; }
    const color::Mat3f& from_table() const noexcept { return from_table_; }

    // Callers apply only a HueSat that has a table.
    std::array<float, 3> apply(const std::array<float, 3>& rgb) const noexcept;
    // Sixteen colours as three planes of 16; equal lane by lane to `apply`.
    void apply_lanes(Lanes& planes) const noexcept;
    // Every colour in place, sixteen at a time; equal colour by colour to `apply`.
    void apply_all(std::span<std::array<float, 3>> colours) const noexcept;

private:
    const HsvTable* table_ = nullptr;
    color::Mat3f to_table_;
    color::Mat3f from_table_;
};

// Linear Rec. 2020 (D65) -> linear ProPhoto RGB (D50), Bradford adapted.
color::Mat3 table_space_matrix() noexcept;

// The lens geometry of a raw's rectilinear warp, for the look fit.
struct LensGeometry {
    std::array<double, 6> coefficients{};
    double cx = 0.5;
    double cy = 0.5;
};

struct StartingColour {
    color::Xy white;
    raw::color::CameraTransform transform;
    std::optional<CameraLook> look;
};

// WarpRectilinear, WarpRectilinear2 and FixVignetteRadial: the opcodes whose lens correction
// the render pipeline makes from the lens data instead.
bool lens_opcode(const raw::opcodes::Opcode& op) noexcept;

// The radial model and centre of the first usable applied WarpRectilinear of the
// post-demosaic opcodes; none when a WarpRectilinear2 is applied.
std::optional<LensGeometry> lens_geometry(std::span<const raw::opcodes::Opcode> opcodes);

// The XYZ -> camera matrix of the default camera scaled so that `white` maps onto `neutral`.
std::optional<color::Mat3> declaring(color::Xy white, const std::array<double, 3>& neutral);

}  // namespace zorva::looks
