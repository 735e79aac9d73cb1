#pragma once
// The colour side of a camera look fitted to colour pairs: the colour matrix, the
// hue/saturation/value table after it, and the chroma gains of the look's tone curve. Pairs
// whose index is a multiple of 3 are never fitted; the chroma gains are scored on them.

#include <optional>
#include <span>

#include "zorva/looks/look.h"
#include "zorva/looks/pairs.h"

namespace zorva::looks {

// Matrix from raw to preview colour, each side divided by its luma, ridged towards the
// identity; none when the pairs leave it ill-conditioned or an entry reaches 8 in magnitude.
std::optional<color::Mat3> fit_matrix(std::span<const ColourPair> pairs);

// A 72 x 5 x 5 table of hue shifts and saturation scales (value scale 1) that moves the
// matrix's colours towards the preview's, in linear ProPhoto RGB; none with fewer than 64
// coloured samples.
std::optional<HsvTable> fit_hue_sat(std::span<const ColourPair> pairs, const color::Mat3& matrix);

// The look's tone curve with eight chroma gains over display luma refitted; none unless they
// lower the error on the held-out pairs.
std::optional<pipeline::tone::CameraTone> fit_chroma(std::span<const ColourPair> pairs, const CameraLook& look);

struct ColourModel;
namespace detail {
// The same with the look's colours taken from `model`, which is the look's matrix and table
// (a fit attempt hands in the one its tone fit used).
std::optional<pipeline::tone::CameraTone> fit_chroma_through(std::span<const ColourPair> pairs, const CameraLook& look,
                                                             const ColourModel& model);
}  // namespace detail

}  // namespace zorva::looks
