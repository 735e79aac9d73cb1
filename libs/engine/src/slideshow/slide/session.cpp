// The session's slides: composers built from the library's slideshow settings (or a caller's
// look), the render jobs that carry them, and the title screens.

#include <algorithm>
#include <cmath>

#include "zorva/engine/render/job.h"
#include "zorva/engine/export/logo_files.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/engine/slideshow/slide.h"
#include "zorva/slideshow/overlay/draw.h"
#include "zorva/engine/slideshow/title.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/slideshow/compose.h"
#include "zorva/engine/render/jobs.h"
#include "zorva/engine/slideshow/slide_jobs.h"

namespace zorva::engine {

namespace {

namespace cs = ::zorva::slideshow::compose;
using catalog::model::Photo;

// Gives width over height after the develop settings' frame and crop, not of the stored file. A
// frame of 6000 × 4000 cropped to its left half gives 3000 / 4000 = 0.75.
double developed_aspect(const Photo& photo) {
    std::optional<develop::settings::EmbeddedLens> lens;
    if (photo.embedded_lens) lens = **photo.embedded_lens;
    // A record with a zero side still has to give a frame, so each side counts as at least 1
    // pixel.
    const auto frame = pipeline::geometry::Frame::with_lens(std::max<std::uint32_t>(photo.width, 1),
                                                            std::max<std::uint32_t>(photo.height, 1), *photo.develop,
                                                            true, lens);
    const auto& crop = frame.crop.rect;
    const double w = std::max(frame.ow * (crop.x1 - crop.x0), 1.0);
    const double h = std::max(frame.oh * (crop.y1 - crop.y0), 1.0);
    const double aspect = w / h;
    // isnormal turns away NaN, infinity and zero, so the layout code gets a finite positive ratio;
    // 3:2 stands in when the crop gives none. A NaN side does pass through std::max above, so this
    // is the test that catches it.
    return std::isnormal(aspect) && aspect > 0 ? aspect : 1.5;
}

// The floor of 1 keeps the short side of a very long photo from rounding to nothing: 0.3 becomes
// 1, 2.5 becomes 3.
std::uint64_t round_side(double v) { return static_cast<std::uint64_t>(std::max(std::round(v), 1.0)); }

}  // namespace

bool SlideJobs::plain() const {
    return session_.library.prefs.slide_layout.is_plain() && !session_.library.prefs.slide_overlays.any();
}

// None means the catalog has no such photo; job_look stops on that, while compose_with just goes
// without a backdrop.
std::optional<double> SlideJobs::photo_aspect(PhotoId photo) const {
    const Photo* record = session_.library.catalog.find_photo(photo);
    if (!record) return std::nullopt;
    return developed_aspect(*record);
}

// Builds what is laid around the photo: the sanitized layout, an optional backdrop and the
// resolved overlays. The photo id serves only the overlays here, and without one they are resolved
// against no record. A backdrop photo that is gone or gets no render job is left out, and the
// slide is still composed.
std::shared_ptr<const SlideCompose> SlideJobs::compose_with(const SlideSettings& layout,
                                                                const ::zorva::slideshow::overlay::OverlaySettings& overlays,
                                                                std::uint64_t width, std::uint64_t height,
                                                                std::optional<PhotoId> photo) {
    const SlideSettings settings = layout.sanitized();
    std::optional<slide::Backdrop> backdrop;
    // At zero opacity the image would not show, so no render job is built for it.
    if (settings.background_image && settings.background_opacity > 0) {
        const PhotoId id{*settings.background_image};
        if (const auto aspect = photo_aspect(id)) {
            // The backdrop fills the whole slide whatever the margins are, so its size comes from
            // a copy without margins and with zoom to fill. The settings handed to the composer
            // keep their own margins.
            SlideSettings cover = settings;
            cover.margin_left = cover.margin_right = cover.margin_top = cover.margin_bottom = 0;
            cover.zoom_to_fill = true;
            const auto size = cs::photo_size(cover, width, height, *aspect);
            if (auto job = RenderJobs{session_}.build(id, size.width, size.height, false, true, false, 0)) {
                // The slot belongs to the session and is made at the first backdrop; later
                // composers share the same one.
                if (!session_.backdrop_slot_) session_.backdrop_slot_ = std::make_shared<slide::BackdropSlot>();
                backdrop = slide::Backdrop{std::move(*job), session_.backdrop_slot_, id};
            }
        }
    }
    std::shared_ptr<const ::zorva::slideshow::overlay::SlideOverlays> drawn;
    if (overlays.any()) {
        const Photo* record = photo ? session_.library.catalog.find_photo(*photo) : nullptr;
        drawn = std::make_shared<const ::zorva::slideshow::overlay::SlideOverlays>(
            ::zorva::slideshow::overlay::SlideOverlays::resolve(overlays, record, export_::logos()));
    }
    return std::make_shared<const slide::SlideCompose>(settings, width, height, std::move(backdrop), std::move(drawn));
}

// Joins the photo's render job to its composer. The width and height are the slide's; the photo's
// own size is worked out from them by the layout. None is returned for an unknown photo or when no
// render job can be built.
std::optional<RenderJob> SlideJobs::job_look(const SlideSettings& layout,
                                                 const ::zorva::slideshow::overlay::OverlaySettings& overlays, PhotoId photo,
                                                 std::uint64_t width, std::uint64_t height,
                                                 std::optional<std::uint64_t> longest, bool loupe) {
    const auto aspect = photo_aspect(photo);
    if (!aspect) return std::nullopt;
    // The layout is sanitized here as it is in compose_with, so the photo is rendered for the same
    // values that it is later placed by.
    const auto size = cs::photo_size(layout.sanitized(), width, height, *aspect);
    double w = static_cast<double>(size.width), h = static_cast<double>(size.height);
    // The cap holds for the rendered photo only; the composer below still gets the full slide
    // size. With a cap of 1500, a 3000 × 2000 photo has scale 0.5 and is rendered at 1500 × 1000.
    // A cap of 0 means none, and a photo is not scaled up to reach it.
    if (longest && *longest != 0 && std::max(w, h) > static_cast<double>(*longest)) {
        const double scale = static_cast<double>(*longest) / std::max(w, h);
        w = static_cast<double>(round_side(w * scale));
        h = static_cast<double>(round_side(h * scale));
    }
    // Each side is asked for at 8 pixels or more, so a 3 × 600 strip is rendered at 8 × 600.
    const auto rw = std::max<std::uint64_t>(static_cast<std::uint64_t>(w), 8);
    const auto rh = std::max<std::uint64_t>(static_cast<std::uint64_t>(h), 8);
    auto job = loupe ? RenderJobs{session_}.loupe(photo, rw, rh, true) : RenderJobs{session_}.build(photo, rw, rh, false, true, false, 0);
    if (!job) return std::nullopt;
    return std::move(*job).with_slide(compose_with(layout, overlays, width, height, photo));
}

// Uses the look in the preferences, with source_long as the cap and the loupe kind of job. The
// unnamed flag has no effect.
std::optional<RenderJob> SlideJobs::job(PhotoId photo, std::uint64_t width, std::uint64_t height, bool,
                                            std::uint64_t source_long) {
    const SlideSettings layout = session_.library.prefs.slide_layout;
    const ::zorva::slideshow::overlay::OverlaySettings overlays = session_.library.prefs.slide_overlays;
    return job_look(layout, overlays, photo, width, height, source_long, true);
}

// Renders a slide to pixels on the calling thread, with a look that need not be the one in the
// preferences. There is no cap, so the photo gets the full size its layout asks for.
std::expected<raster::Rgba8Image, base::ErrorCause> SlideJobs::now_look(const SlideSettings& layout,
                                                                      const ::zorva::slideshow::overlay::OverlaySettings& overlays,
                                                                      PhotoId photo, std::uint64_t width,
                                                                      std::uint64_t height) {
    auto job = job_look(layout, overlays, photo, width, height, std::nullopt, false);
    if (!job) return std::unexpected(base::ErrorCause{base::ErrorKind::NotFound, "no such photo"});
    RenderResult result = std::move(*job).run();
    // The sources are given the result before the error test, so they see a failed render too, and
    // before the error is moved out of it.
    PhotoSources{session_}.accept(result);
    if (!result.rendered) return std::unexpected(std::move(result.rendered.error()));
    return result.rendered->image.get();
}

// Makes a new composer from the current preferences at each call. The identity plate comes from
// the overlay settings, so a change there also changes the title screens.
std::shared_ptr<const slide_title::TitleCompose> SlideJobs::title_compose(slideshow::Title screen, std::uint64_t width,
                                                                         std::uint64_t height) const {
    return std::make_shared<const slide_title::ScreenCompose>(slide_title::ScreenCompose::make(
        session_.library.prefs.slide_titles, session_.library.prefs.slide_overlays.identity_plate, screen, width, height));
}

}  // namespace zorva::engine
