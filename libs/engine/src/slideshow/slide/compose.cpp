/*
 * Builds a finished slide from a photo, an optional rendered backdrop and optional overlays. The
 * backdrop keeps its latest picture in a locked slot under its job's key, so composing again with
 * the same job reuses it.
 */
#include <utility>

#include "zorva/engine/slideshow/slide.h"
#include "zorva/slideshow/overlay/draw.h"
#include "zorva/slideshow/compose.h"

namespace zorva::engine::slide {

namespace cs = ::zorva::slideshow::compose;

std::shared_ptr<const raster::Rgba8Image> Backdrop::image() const {
    {
        // Held only for the lookup, so a slow render doesn't block others; two callers may
        // therefore render the same picture.
        std::lock_guard held(slot->lock);
        if (slot->image && slot->key == job.key) return slot->image;
    }
    RenderJob copy = job;
    RenderResult result = std::move(copy).run();
    // A failure leaves the slot untouched, and the next call tries again.
    if (!result.rendered) return nullptr;
    auto picture = result.rendered->image.share();
    if (!picture) picture = std::make_shared<const raster::Rgba8Image>(result.rendered->image.get());
    std::lock_guard held(slot->lock);
    // Key and picture change under one lock, so a reader can't match a new key with an old
    // picture.
    slot->key = job.key;
    slot->image = picture;
    return picture;
}

SlideCompose::SlideCompose(SlideSettings settings, std::uint64_t width, std::uint64_t height,
                           std::optional<Backdrop> backdrop, std::shared_ptr<const ::zorva::slideshow::overlay::SlideOverlays> overlays)
    : settings_(settings.sanitized()), width_(width), height_(height), backdrop_(std::move(backdrop)),
      overlays_(std::move(overlays)) {}

std::uint64_t SlideCompose::pixel_key() const { return settings_.pixel_key(); }
std::uint64_t SlideCompose::backdrop_key() const { return backdrop_ ? backdrop_->job.key : 0; }
std::uint64_t SlideCompose::overlays_key() const { return overlays_ ? overlays_->key() : 0; }

raster::Rgba8Image SlideCompose::compose(const raster::Rgba8Image& photo) const {
    // A failed background render leaves the slide without its background photo.
    const auto background = backdrop_ ? backdrop_->image() : nullptr;
    if (!overlays_) return cs::compose(photo, background.get(), settings_, width_, height_);
    const auto& overlays = *overlays_;
    // A plate set behind is drawn from within composition through this callback; the front
    // overlays wait for the finished image and its layout.
    const auto behind = [&overlays](raster::Rgba8Image& slide, const cs::Layout& layout) {
        if (overlays.settings.identity_plate.enabled && overlays.settings.identity_plate.behind) overlays.draw_plate(slide, layout);
    };
    auto composed = cs::compose_with(photo, background.get(), settings_, width_, height_, behind);
    overlays.draw_front(composed.image, composed.layout);
    return std::move(composed.image);
}

}  // namespace zorva::engine::slide
