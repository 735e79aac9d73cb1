#pragma once
// A library photo as a composed slide: the composer a render job carries (layout, overlays and
// an optional background photo) and the session-wide slot that keeps the last background
// render, so that a show's slides render their shared background once. Composers never change
// once built and are shared between the session, render workers and the export.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/slideshow/slide_compose.h"
#include "zorva/engine/slideshow/slideshow.h"

namespace zorva::slideshow::overlay {
struct SlideOverlays;
}

namespace zorva::engine::slide {

// The last background picture and the job key of the render that made it.
struct BackdropSlot {
    std::mutex lock;
    std::uint64_t key = 0;
    std::shared_ptr<const raster::Rgba8Image> image;  // none until the first render
};

struct Backdrop {
    RenderJob job;
    std::shared_ptr<BackdropSlot> slot;
    catalog::model::PhotoId photo;

    // The slot's picture when it came from this job, else a render of a copy of the job,
    // which then fills the slot; none when the render fails. The lock is never held while
    // rendering: two workers that miss both render, the later store wins.
    std::shared_ptr<const raster::Rgba8Image> image() const;
};

class SlideCompose final : public engine::SlideCompose {
public:
    SlideCompose(SlideSettings settings, std::uint64_t width, std::uint64_t height, std::optional<Backdrop> backdrop,
                 std::shared_ptr<const ::zorva::slideshow::overlay::SlideOverlays> overlays);

    std::uint64_t width() const override { return width_; }
    std::uint64_t height() const override { return height_; }
    std::uint64_t pixel_key() const override;
    std::uint64_t backdrop_key() const override;
    std::uint64_t overlays_key() const override;
    raster::Rgba8Image compose(const raster::Rgba8Image& photo) const override;

    const SlideSettings& settings() const { return settings_; }
    const std::optional<Backdrop>& backdrop() const { return backdrop_; }
    const std::shared_ptr<const ::zorva::slideshow::overlay::SlideOverlays>& overlays() const { return overlays_; }

private:
    SlideSettings settings_;  // sanitised
    std::uint64_t width_, height_;
    std::optional<Backdrop> backdrop_;
    std::shared_ptr<const ::zorva::slideshow::overlay::SlideOverlays> overlays_;
};

}  // namespace zorva::engine::slide
