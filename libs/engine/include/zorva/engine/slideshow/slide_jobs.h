#pragma once
// The session's slides: composers built from the library's slideshow settings (or a caller's
// look), the render jobs that carry them, and the title screens. Use it for one call,
// `SlideJobs{session}.job(...)`; the backdrop slot its composers share lives in the session.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "zorva/base/error.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/slideshow/slideshow.h"
#include "zorva/raster/image.h"

namespace zorva::engine {

class Session;
class SlideCompose;
namespace slide_title {
class TitleCompose;
}

class SlideJobs {
public:
    using PhotoId = catalog::model::PhotoId;

    explicit SlideJobs(Session& session) : session_(session) {}

    // The library's slide layout is plain and no overlay is on: the player may show the plain
    // photo instead of slides.
    bool plain() const;
    // After its develop geometry (1.5 when that gives no shape); none without such a photo.
    std::optional<double> photo_aspect(PhotoId photo) const;
    // A composer of width × height slides; `photo` fills the overlays' tokens. A background
    // photo renders at the size that covers the slide, through the session's backdrop slot.
    std::shared_ptr<const SlideCompose> compose_with(const SlideSettings& layout,
                                                     const ::zorva::slideshow::overlay::OverlaySettings& overlays,
                                                     std::uint64_t width, std::uint64_t height,
                                                     std::optional<PhotoId> photo);
    // The photo rendered at the size it takes on the slide (at least 8 pixels a side, its
    // longer side at most `longest`), the composer attached; none without such a photo.
    std::optional<RenderJob> job_look(const SlideSettings& layout, const ::zorva::slideshow::overlay::OverlaySettings& overlays,
                                      PhotoId photo, std::uint64_t width, std::uint64_t height,
                                      std::optional<std::uint64_t> longest, bool loupe);
    // The player's: the library's layout and overlays, as the large view renders it, its
    // longer side at most `source_long`; always cropped, as slides are.
    std::optional<RenderJob> job(PhotoId photo, std::uint64_t width, std::uint64_t height, bool cropped,
                                 std::uint64_t source_long);
    // Rendered here and now: the composed slide, or why not (no such photo is not found).
    std::expected<raster::Rgba8Image, base::ErrorCause> now_look(const SlideSettings& layout,
                                                                 const ::zorva::slideshow::overlay::OverlaySettings& overlays,
                                                                 PhotoId photo, std::uint64_t width,
                                                                 std::uint64_t height);
    // The intro or ending screen prepared for a slide of width × height pixels, from the
    // library's title settings and identity plate.
    std::shared_ptr<const slide_title::TitleCompose> title_compose(slideshow::Title screen, std::uint64_t width,
                                                                   std::uint64_t height) const;

private:
    Session& session_;
};

}  // namespace zorva::engine
