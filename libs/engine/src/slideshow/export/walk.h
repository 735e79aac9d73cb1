#pragma once
// The step every export format takes per slide: the cancel check, the progress call, the
// render; a slide that fails is noted and skipped.

#include <cstring>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "zorva/engine/error.h"
#include "zorva/engine/slideshow/export/plan.h"

namespace zorva::engine::slideshow_export {

// The failures every format's run shares.
inline std::unexpected<base::ErrorCause> run_cancelled() {
    return failure(base::ErrorKind::Cancelled, std::string(CANCELLED_TEXT));
}
// No slide rendered: nothing of the request could be shown.
inline std::unexpected<base::ErrorCause> run_empty() {
    return failure(base::ErrorKind::Invalid, "no slide could be rendered");
}
// "{what}: {system text}", of the kind the error number stands for.
inline std::unexpected<base::ErrorCause> run_system(std::string_view what, int err) {
    return std::unexpected(base::ErrorCause::of_errno(err, fmt::format("{}: {}", what, std::strerror(err))));
}

struct Shown {
    raster::Rgba8Image image;
    double duration = 0, fade = 0;
    std::string detail;
};

struct SlideWalk {
    std::vector<std::string> warnings;  // the preparation's, then one per slide skipped
    std::uint64_t skipped = 0;

    // The slide (consumed) at width × height; none when it failed to render; cancelled
    // when the flag is up.
    std::expected<std::optional<Shown>, base::ErrorCause> next(Slide& slide, std::uint64_t done, std::uint64_t total,
                                                               const Progress& progress,
                                                               const std::atomic<bool>& cancel, std::uint64_t width,
                                                               std::uint64_t height);
};

}  // namespace zorva::engine::slideshow_export
