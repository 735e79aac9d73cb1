#pragma once
// A title screen prepared for one slide size: the whole slide in the screen's colour with the
// plate or text centred, painted and keyed. Never changed once made; any thread.

#include <cstdint>
#include <memory>
#include <optional>

#include "zorva/raster/image.h"
#include "zorva/slideshow/compose.h"
#include "zorva/slideshow/overlay/draw.h"
#include "zorva/slideshow/settings.h"
#include "zorva/slideshow/title.h"
#include "zorva/watermark/logo_cache.h"

namespace zorva::slideshow::title {

class PreparedScreen {
public:
    // Never fails: every value it takes is sanitised first. Long text shrinks once to fit
    // 90% of the slide's width. A plate's logo comes from `logos`.
    static PreparedScreen make(const TitleSettings& titles, const overlay::IdentityPlate& plate, Title screen,
                               std::uint64_t width, std::uint64_t height, watermark::LogoCache& logos);

    raster::Rgba8Image compose() const;
    // Of everything that changes the picture.
    std::uint64_t key() const;
    // Where the plate or text lands, in slide pixels; none when the screen shows only its colour.
    std::optional<compose::Rect> plate_box() const;

    const settings::SlideSettings& layout() const { return layout_; }
    const std::shared_ptr<const overlay::SlideOverlays>& overlays() const { return overlays_; }
    double plate_size() const;

private:
    settings::SlideSettings layout_;
    std::shared_ptr<const overlay::SlideOverlays> overlays_;
    std::uint64_t width_ = 0, height_ = 0;
    Title screen_ = Title::Intro;
};

}  // namespace zorva::slideshow::title
