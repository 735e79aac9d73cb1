// The slide plan of an export, made on the UI thread from the library's slideshow settings:
// sizes, the photos' render jobs with their slide composers, title screens, durations and
// fades. Nothing here renders or writes.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "zorva/engine/error.h"
#include "zorva/engine/files/originals.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"
#include "zorva/engine/slideshow/slide_compose.h"
#include "zorva/engine/slideshow/title.h"
#include "zorva/engine/slideshow/export/plan.h"
#include "zorva/slideshow/compose.h"
#include "zorva/engine/render/jobs.h"
#include "zorva/engine/slideshow/slide_jobs.h"

namespace zorva::engine::slideshow_export {

namespace {

namespace cs = ::zorva::slideshow::compose;
using ::zorva::slideshow::settings::Aspect;
using ::zorva::slideshow::playback::PlaybackSettings;

// Halves away from zero.
std::uint64_t plan_round(double v) { return static_cast<std::uint64_t>(std::max(std::round(v), 0.0)); }

// Infinities and NaN give `otherwise`; std::clamp alone would let a NaN through.
double plan_limit(double v, double low, double high, double otherwise) {
    return std::isfinite(v) ? std::clamp(v, low, high) : otherwise;
}

struct PlanSize {
    std::uint64_t width, height;
};

// 16:9 unless the layout asks for 4:3; the ratio is kept as whole numbers so that a half
// pixel rounds as written (1000 wide at 16:9 is 562.5, so 563 high).
PlanSize plan_size(const ExportSettings& settings, Aspect aspect) {
    const double num = aspect == Aspect::Standard ? 4 : 16, den = aspect == Aspect::Standard ? 3 : 9;
    if (settings.format == Format::Video) {
        // For video `size` is the height. Clearing the lowest bit makes both sides even: 721
        // becomes 720 with a width of 1280, and 480 at 16:9 gives 853.33, rounded to 853 and cut
        // to 852.
        const std::uint64_t height = settings.size & ~std::uint64_t{1};
        const std::uint64_t width = plan_round(num * static_cast<double>(height) / den) & ~std::uint64_t{1};
        return {std::max<std::uint64_t>(width, 16), height};
    }
    // For pages and JPEG files `size` is the width instead, and the height is derived: 1920 at 4:3
    // gives 1440. The floor of 1 keeps a tiny width from rounding to no rows at all.
    return {settings.size, std::max<std::uint64_t>(plan_round(static_cast<double>(settings.size) * den / num), 1)};
}

}  // namespace

// Fades add nothing to the length, since only the slide durations are summed.
double Prepared::seconds() const {
    double total = 0;
    for (const Slide& s : slides) total += s.duration;
    return total;
}

// Counts frames for video and slides for the other formats. The summed time is rounded once, so
// three slides of 4.5 s at 25 fps make round(337.5) = 338 frames.
std::uint64_t Prepared::total() const {
    if (request.settings.format != Format::Video) return slides.size();
    return plan_round(seconds() * request.settings.fps);
}

// Rounds the two edges of a slide rather than its length, so neighbours meet without gaps and
// errors don't pile up. At 25 fps, slides of 4.5 s starting at 0 and 4.5 run from frame 0 to 113
// and from 113 to 225, which is 113 and 112 frames. A slide too short to reach the next edge still
// gets one frame.
std::uint64_t frames_of(double start, double duration, std::uint32_t fps) {
    const double rate = fps;
    const std::uint64_t first = plan_round(start * rate);
    return std::max(plan_round((start + duration) * rate), first + 1) - first;
}

// Names the slide in progress reports and skip warnings: the photo's file name, or a fixed word
// for a title screen.
std::string Slide::detail() const {
    if (const auto* title = std::get_if<TitleSource>(&source))
        return title->screen == slideshow::Title::Intro ? "intro" : "ending";
    return std::get<PhotoSource>(source).name;
}

// Uses the slide up, since a photo's job is moved out and run. On success the image has exactly
// the requested size, which blend() and the page writer depend on.
std::expected<raster::Rgba8Image, base::ErrorCause> Slide::render(std::uint64_t width, std::uint64_t height) && {
    RenderResult result = std::holds_alternative<TitleSource>(source)
                              ? std::get<TitleSource>(source).compose->result(0)
                              : std::move(std::get<PhotoSource>(source).job).run();
    if (!result.rendered) return std::unexpected(std::move(result.rendered.error()));
    const raster::Rgba8Image& image = result.rendered->image.get();
    if (image.width() == width && image.height() == height) return image;
    // An image of another size is centred on opaque black, cropped where it is too large and
    // padded where it is too small, each axis on its own. In a frame 1280 wide, an image 1000 wide
    // gives cw 1000, tx 140 and sx 0; one 1300 wide gives cw 1280, tx 0 and sx 10.
    auto framed = raster::Rgba8Image::filled(width, height, raster::Rgba8{0, 0, 0, 255});
    const std::size_t cw = std::min<std::size_t>(width, image.width());
    const std::size_t ch = std::min<std::size_t>(height, image.height());
    const std::size_t tx = (width - cw) / 2, ty = (height - ch) / 2;
    const std::size_t sx = (image.width() - cw) / 2, sy = (image.height() - ch) / 2;
    for (std::size_t y = 0; y < ch; ++y) {
        const auto from = image.row(sy + y).subspan(sx, cw);
        std::copy(from.begin(), from.end(), framed.row(ty + y).begin() + static_cast<std::ptrdiff_t>(tx));
    }
    return framed;
}

// A refusal returns an error and no plan. A photo that can't be found or rendered only adds a
// warning, unless no photo is left.
std::expected<Prepared, base::ErrorCause> prepare(Session& session, const nlohmann::json& params) {
    using base::ErrorKind;
    auto request = Request::parse(params);
    if (!request) return std::unexpected(std::move(request.error()));
    const auto& prefs = session.library.prefs;
    const SlideSettings layout = prefs.slide_layout.sanitized();
    const auto [width, height] = plan_size(request->settings, layout.aspect);

    // Given ids keep the caller's order and repeats. An empty `ids` array counts as given, so it
    // doesn't fall back to the view and is refused just below.
    const std::vector<PhotoId> photos = request->ids ? *request->ids : session.visible_cloned();
    if (photos.empty()) return failure(ErrorKind::Invalid, "no photos in view to export");
    if (photos.size() > MAX_PHOTOS)
        return failure(ErrorKind::TooLarge,
            fmt::format("a slideshow export takes at most {} photos; this view has {}", MAX_PHOTOS, photos.size()));

    const PlaybackSettings& playback = prefs.slideshow_playback;
    const double d = plan_limit(playback.slide_duration, PlaybackSettings::MIN_SLIDE, PlaybackSettings::MAX_SLIDE, 4);
    // The fade is held to the slide's length, so it can't outlast the photo it leads into.
    const double f = std::min(plan_limit(playback.fade_duration, 0, PlaybackSettings::MAX_FADE, 1), d);
    // Returns nullopt for a disabled screen. A screen without its own duration takes the photos'
    // duration, which is also the fallback for a non-finite one.
    const auto screen_slide = [&](slideshow::Title screen) -> std::optional<Slide> {
        const auto timing = ::zorva::slideshow::title::screen_timing(prefs.slide_titles, screen);
        if (!timing.enabled) return std::nullopt;
        const double duration =
            plan_limit(timing.duration.value_or(d), PlaybackSettings::MIN_SLIDE, PlaybackSettings::MAX_SLIDE, d);
        // The fade is left at 0 until the final order of the slides is known.
        return Slide{TitleSource{SlideJobs{session}.title_compose(screen, width, height), screen}, duration, 0};
    };

    Prepared out;
    if (auto intro = screen_slide(slideshow::Title::Intro)) out.slides.push_back(std::move(*intro));
    // Tracked apart from out.slides, which may already hold the intro: title screens alone don't
    // make an export.
    bool any_photo = false;
    for (const PhotoId id : photos) {
        const auto* photo = session.library.catalog.find_photo(id);
        if (!photo) {
            out.warnings.push_back(fmt::format("photo {} is not in the library; skipped", id.value));
            continue;
        }
        // The developed shape, crop included, so the photo renders at the size it takes.
        const double aspect = SlideJobs{session}.photo_aspect(id).value_or(1.5);
        const auto size = cs::photo_size(layout, width, height, aspect);
        // The job asks for the size the photo takes inside the layout, raised to at least 8 pixels
        // a side for very narrow shapes.
        auto job = RenderJobs{session}.for_export(id, std::max<std::uint64_t>(size.width, 8),
                                      std::max<std::uint64_t>(size.height, 8), pipeline::output::OutputSpace::Srgb,
                                      pipeline::OutputKind::Rgba8);
        if (!job) {
            out.warnings.push_back(fmt::format("{}: {}; skipped", photo->file_name, job.error().message()));
            continue;
        }
        auto compose = SlideJobs{session}.compose_with(layout, prefs.slide_overlays, width, height, id);
        // The composer is attached to the job, so Slide::render() gets its image from a single
        // run().
        out.slides.push_back(Slide{PhotoSource{photo->file_name, std::move(*job).with_slide(std::move(compose))}, d, 0});
        any_photo = true;
    }
    if (!any_photo) return failure(ErrorKind::Invalid, "none of the photos can be exported");
    if (auto ending = screen_slide(slideshow::Title::Ending)) out.slides.push_back(std::move(*ending));
    // Starts at 1 because the first slide has nothing to fade from. The cap is applied again per
    // slide, since a title screen may be shorter than the photos: a fade of 2 into a slide of 1.5
    // becomes 1.5.
    for (std::size_t i = 1; i < out.slides.size(); ++i)
        out.slides[i].fade = std::max(0.0, std::min(f, out.slides[i].duration));

    // `request` is moved from here on, so the checks below read out.request.
    out.request = std::move(*request);
    // Minutes are rounded up in the message, so 3601 s is shown as 61 min.
    if (out.request.settings.format == Format::Video) {
        const double seconds = out.seconds();
        if (seconds > MAX_VIDEO_SECONDS)
            return failure(ErrorKind::TooLarge, fmt::format(
                "the slideshow lasts {} min; video export is limited to {} min (shorten the slides or export fewer "
                "photos)",
                static_cast<std::uint64_t>(std::ceil(seconds / 60)), static_cast<std::uint64_t>(MAX_VIDEO_SECONDS / 60)));
    }
    // For JPEG the path names a folder that receives the files; for the other formats it names the
    // file itself.
    const auto refused = out.request.settings.format == Format::Jpeg ? WriteChecks{session}.check_write_folder(out.request.path)
                                                                     : WriteChecks{session}.check_write_target(out.request.path);
    if (refused) return failure(ErrorKind::Invalid, *refused);
    // The guard travels with the plan because targets are checked again when files are put in
    // place, which may be much later.
    out.guard = WriteChecks{session}.original_guard();
    out.width = width;
    out.height = height;
    out.fade_color = playback.fade_color;
    return out;
}

}  // namespace zorva::engine::slideshow_export
