#pragma once
// A slideshow export from its request to its slide plan, and the run that writes it: the
// command's parameters checked (Request), the plan of slides with their durations and fades
// made on the UI thread (prepare), and the plan run to a PDF, numbered JPEG files or an AV1
// video on another thread. A Prepared refers to nothing in the Session.

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/base/error.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/slideshow/item.h"
#include "zorva/engine/slideshow/export.h"
#include "zorva/engine/slideshow/export/request.h"
#include "zorva/raster/image.h"

namespace zorva::engine {
class Session;
}
namespace zorva::engine::originals {
class OriginalGuard;
}
namespace zorva::engine::slide_title {
class TitleCompose;
}

namespace zorva::engine::slideshow_export {

inline constexpr std::uint64_t MAX_PHOTOS = 10000;
inline constexpr double MAX_VIDEO_SECONDS = 7200;
// The text of a run stopped by its cancel flag (cancelled).
inline constexpr std::string_view CANCELLED_TEXT = "Slideshow export cancelled";

struct TitleSource {
    std::shared_ptr<const slide_title::TitleCompose> compose;
    slideshow::Title screen = slideshow::Title::Intro;
};
struct PhotoSource {
    std::string name;  // the file name, for progress and warnings
    RenderJob job;     // the slide composer attached
};
using Source = std::variant<TitleSource, PhotoSource>;

struct Slide {
    Source source;
    double duration = 0;  // seconds shown
    double fade = 0;      // seconds of the change from the slide before; 0 for the first

    // "intro", "ending", or the photo's file name.
    std::string detail() const;
    // Exactly width × height: a picture of another size is cut around its centre or framed
    // in black. A render that fails answers its own failure.
    std::expected<raster::Rgba8Image, base::ErrorCause> render(std::uint64_t width, std::uint64_t height) &&;
};

using Rgb = std::array<std::uint8_t, 3>;
// (done, total, detail).
using Progress = std::function<void(std::uint64_t, std::uint64_t, std::string_view)>;
// A failure keeps the kind of what failed: a refused output path is invalid, a write the
// system refused keeps its errno's kind, a stop is cancelled.
using RunOutcome = std::expected<nlohmann::json, base::ErrorCause>;

struct Prepared {
    Request request;
    std::vector<Slide> slides;
    std::vector<std::string> warnings;  // one per photo left out
    std::shared_ptr<const originals::OriginalGuard> guard;
    std::uint64_t width = 0, height = 0;
    std::optional<Rgb> fade_color;  // none: cross-fades

    // The sum of the slide durations.
    double seconds() const;
    // The progress total: slides, or for video the frames of the whole show.
    std::uint64_t total() const;

    // Runs the plan to its output; the slides are consumed.
    RunOutcome run(const Progress& progress, const std::atomic<bool>& cancel) &&;
    RunOutcome run_pdf(const Progress& progress, const std::atomic<bool>& cancel) &&;
    RunOutcome run_jpeg(const Progress& progress, const std::atomic<bool>& cancel) &&;
    RunOutcome run_video(const Progress& progress, const std::atomic<bool>& cancel) &&;

    // The keys every result has.
    nlohmann::json summary(std::uint64_t slides, std::uint64_t skipped, const std::vector<std::string>& warnings) const;
};

// The photo-export JPEG encoder at this quality, without metadata.
std::expected<std::vector<std::uint8_t>, base::ErrorCause> encode_jpeg(const raster::Rgba8Image& image,
                                                                       std::uint8_t quality);

// One frame of a fade from `from` to `to` (the same size), 0 < t < 1: a cross-fade, or a dip
// through `color` (all colour at t = 0.5). Alpha is opaque.
raster::Rgba8Image blend(const raster::Rgba8Image& from, const raster::Rgba8Image& to, float t,
                         const std::optional<Rgb>& color);

// The frames of a slide starting at `start` seconds and lasting `duration` at `fps`: the
// running time is rounded, so consecutive slides add up without drift; at least one.
std::uint64_t frames_of(double start, double duration, std::uint32_t fps);

// The request checked, the slides planned from the library's slideshow settings, the output
// path checked; nothing rendered, nothing written. A refused request or output path is
// invalid; a show over the photo count or the video length is too large.
std::expected<Prepared, base::ErrorCause> prepare(Session& session, const nlohmann::json& params);

}  // namespace zorva::engine::slideshow_export
