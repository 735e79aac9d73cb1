#pragma once
// The step every export format takes per slide: the cancel check, the progress call, the
// render; a slide that fails is noted and skipped.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "zorva/engine/slideshow_export/plan.h"

namespace zorva::engine::slideshow_export {

struct Shown {
    raster::Rgba8Image image;
    double duration = 0, fade = 0;
    std::string detail;
};

struct SlideWalk {
    std::vector<std::string> warnings;  // the preparation's, then one per slide skipped
    std::uint64_t skipped = 0;

    // The slide (consumed) at width × height; none when it failed to render; the
    // cancellation text when the flag is up.
    std::expected<std::optional<Shown>, std::string> next(Slide& slide, std::uint64_t done, std::uint64_t total,
                                                          const Progress& progress, const std::atomic<bool>& cancel,
                                                          std::uint64_t width, std::uint64_t height);
};

}  // namespace zorva::engine::slideshow_export
