#pragma once
// One painted or erased stroke of a brush mask, and the constants by which the mask
// rendering turns strokes into dabs and coverage.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "zorva/geom/point.h"
#include "zorva/json/describe.h"

namespace zorva::develop::settings {

struct BrushStroke {
    // Dabs and coverage, in output pixels: the radius is size × long edge × scale, at least
    // MIN_RADIUS; dabs lie SPACING radii apart, never closer than MIN_SPACING.
    static constexpr double MIN_RADIUS = 0.5;
    static constexpr double SPACING = 0.25;
    static constexpr double MIN_SPACING = 0.5;
    static constexpr std::size_t MAX_SEGMENT_DABS = 1'000'000;
    static constexpr std::size_t MAX_STROKE_DABS = 4'194'304;
    // A segment this short or shorter adds no dab.
    static constexpr double MIN_SEGMENT_LENGTH = 1e-6;
    // A dab of pressure p has the radius r × (PRESSURE_RADIUS_BASE + (1 − base) × p).
    static constexpr double PRESSURE_RADIUS_BASE = 0.1;
    // Auto mask: log2 luminance (over MIDDLE_GREY) and chromaticity differences measured in
    // these units; the similarity falls from 1 to 0 as their length goes from FALLOFF_START
    // to FALLOFF_END.
    static constexpr double AUTO_MASK_LUMA_UNIT = 0.5;
    static constexpr double AUTO_MASK_CHROMA_UNIT = 0.25;
    static constexpr double AUTO_MASK_FALLOFF_START = 0.5;
    static constexpr double AUTO_MASK_FALLOFF_END = 1.0;
    static constexpr double AUTO_MASK_MIDDLE_GREY = 0.18;
    static constexpr double AUTO_MASK_MIN_LUMINANCE = 1e-7;
    static constexpr double AUTO_MASK_MIN_CHROMA_LUMINANCE = 1e-6;

    // Brush centre path in normalised coordinates of the oriented, uncropped photo.
    std::vector<geom::Point> points;
    double size = 0.03;      // radius, fraction of the long edge
    double feather = 50.0;   // percent of the radius that is soft
    double flow = 100.0;     // percent laid down per dab
    double density = 100.0;  // percent the stroke can build up to
    bool erase = false;
    bool auto_mask = false;
    // Pen pressure per point, index-aligned with `points`; empty is full pressure.
    std::vector<float> pressure;

    // Pressure at point `index`: 1 without pressures or for NaN, the last value past the
    // end, otherwise clamped to 0..1.
    float pressure_at(std::size_t index) const;

    friend bool operator==(const BrushStroke&, const BrushStroke&) = default;
};

constexpr auto json_record(std::type_identity<BrushStroke>) {
    using json::field;
    return json::record("BrushStroke", field("points", &BrushStroke::points), field("size", &BrushStroke::size),
                        field("feather", &BrushStroke::feather), field("flow", &BrushStroke::flow),
                        field("density", &BrushStroke::density), field("erase", &BrushStroke::erase),
                        field("auto_mask", &BrushStroke::auto_mask),
                        field("pressure", &BrushStroke::pressure).omit_when([](const std::vector<float>& p) {
                            return p.empty();
                        }));
}

}  // namespace zorva::develop::settings
