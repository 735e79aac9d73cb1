#pragma once
// Sony's tone curve with the Dynamic Range Optimizer off. A look fitted to a preview that the
// camera rendered with the optimiser on would carry that one picture's local rendering into
// every rendering of the raw: such a look's tone is lowered to the plain curve wherever the
// curve is darker, keeping its matrix, table and chroma.

#include <array>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "zorva/looks/look.h"
#include "zorva/json/describe.h"

namespace zorva::looks {

namespace sony_dro_off_tone {

// The carried curve file; only "knots" is read, every other member is skipped.
struct File {
    std::array<std::array<float, 2>, pipeline::tone::KNOT_COUNT> knots{};
};

constexpr auto json_record(std::type_identity<File>) {
    return json::record("File", json::field("knots", &File::knots).required());
}

// One JSON object (only white space after it) with exactly 32 knots of 2 numbers.
json::Result<File> read(std::string_view text);

// The curve of a file's text; none when the text or its knots are refused.
std::optional<pipeline::tone::CameraTone> curve_of(std::string_view text);

// The carried curve, built by the first caller; none for the rest of the run when refused.
std::shared_ptr<const pipeline::tone::CameraTone> curve();

}  // namespace sony_dro_off_tone

// The look with its tone lowered to the carried curve, or unchanged when there is no curve,
// the lowered tone is refused or it is brighter anywhere than the look's own.
CameraLook with_dro_off_tone(CameraLook look);
// The same against a given curve.
CameraLook with_dro_off_tone(CameraLook look, const pipeline::tone::CameraTone& curve);

}  // namespace zorva::looks
