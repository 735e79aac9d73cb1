#pragma once
// The screen's colour profile: how finished pictures are shown. Render jobs finish their
// picture for the screen with it, the UI converts pictures still in sRGB when it shows them,
// and the settings window describes it. Immutable once built; shared between the UI thread
// and render workers.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <span>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/codecs/display.h"
#include "zorva/pipeline/output.h"
#include "zorva/raster/histogram.h"
#include "zorva/raster/image.h"

namespace zorva::engine::display {

// Larger profile files are refused before they are read.
inline constexpr std::uint64_t MAX_FILE_BYTES = 33'554'432;

struct Display {
    codecs::display::DisplayProfile profile;
    std::string path;  // the name or file it was loaded from
    pipeline::output::DisplaySpace space;

    // Its identity: the fingerprint of the ICC bytes.
    std::uint64_t id() const noexcept { return profile.hash; }

    // A profile that does not read fails of the profile reader's kind; one whose primaries
    // are degenerate is malformed. The text begins with `name`.
    static std::expected<Display, base::ErrorCause> from_bytes(std::string_view name,
                                                               std::span<const std::uint8_t> bytes);
    // A regular file only (a missing one is not found); a file over MAX_FILE_BYTES is too large.
    static std::expected<Display, base::ErrorCause> load(std::string_view path);
    // None for a blank path: the screen is taken as sRGB.
    static std::expected<std::shared_ptr<const Display>, base::ErrorCause> load_opt(std::string_view path);
};

// {"description", "kind": "lut" | "matrix", "path", "primaries": {"blue", "green", "red": [x, y]}}
nlohmann::json describe(const Display& display);

struct Finished {
    std::optional<raster::Rgba8Image> srgb;  // kept only when asked for
    std::optional<raster::Histogram> histogram;
};

// Converts a rendered picture in place for the screen; with keep_srgb also returns an sRGB
// copy, and a histogram of the sRGB pixels (of a sample of about a million without it).
Finished finish_render(raster::Rgba8Image& picture, const Display& display, bool keep_srgb);

// The sample of a picture the histogram of a picture finished for the screen is taken from:
// every m-th pixel of every m-th row, m = ceil(sqrt(pixels / 1,000,000)).
raster::Rgba8Image histogram_sample(const raster::Rgba8Image& picture);

// Converts an sRGB picture in place for the screen and marks it, unless `displayed` already
// names a display. A failure leaves the picture sRGB and unmarked.
void present(raster::Rgba8Image& picture, std::optional<std::uint64_t>& displayed, const Display& display);

}  // namespace zorva::engine::display
