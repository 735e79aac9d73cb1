#pragma once
// A raw photo's starting colour, fitted to the camera's embedded JPEG as the engine reads it
// from the file, with the user's camera profile; and that colour as DNG colour tags for what
// writes or merges raw data.

#include <cstdint>
#include <optional>
#include <span>

#include "zorva/develop/settings/embedded_lens.h"
#include "zorva/looks/look.h"
#include "zorva/raw/color_data.h"

namespace zorva::raw {
struct RawImage;
}
namespace zorva::engine::files {
struct LookRecall;
}

namespace zorva::engine::camera_preview {

// The white, the camera transform for it, and a look when one can be fitted. Never fails. When
// the preview cannot be fitted and spectral data know the camera, the raw's colour data are
// replaced by the spectral colour.
looks::StartingColour starting_colour(raw::RawImage& raw, std::span<const std::uint8_t> file,
                                      const std::optional<looks::LensGeometry>& geometry,
                                      const std::optional<develop::settings::EmbeddedLens>& lens);

// starting_colour through `recall`'s memo: the fit kept for its key (the raw's colour set as the
// fit left it), else fitted and kept there. Without a recall, starting_colour.
looks::StartingColour recalled_starting_colour(raw::RawImage& raw, std::span<const std::uint8_t> file,
                                               const std::optional<looks::LensGeometry>& geometry,
                                               const std::optional<develop::settings::EmbeddedLens>& lens,
                                               const files::LookRecall* recall);

// The starting colour as DNG colour data (matrix, forward matrix, neutral, exposure, the
// look's table and tone) for a raw without a matrix of its own; none when it has one or the
// colour cannot be declared. With `recall`, the fit comes through its memo.
std::optional<raw::ColorData> starting_colour_tags(raw::RawImage& raw, std::span<const std::uint8_t> file,
                                                   const files::LookRecall* recall = nullptr);

// Gives a raw that is exported or converted to DNG its starting colour as colour tags, fitted
// without the raw's lens warps (or taken from `recall`'s memo where that fit is kept); the
// opcode lists are left as they were.
void with_starting_colour(raw::RawImage& raw, std::span<const std::uint8_t> file,
                          const files::LookRecall* recall = nullptr);

}  // namespace zorva::engine::camera_preview
