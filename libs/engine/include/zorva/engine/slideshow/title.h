#pragma once
// The slideshow's intro and ending screens: the stored record, its merge and warnings, and a
// screen prepared for one slide size, which paints it and keys its picture.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/slideshow/overlay/settings.h"
#include "zorva/engine/slideshow/slideshow.h"
#include "zorva/engine/slideshow/title_compose.h"
#include "zorva/slideshow/compose.h"

namespace zorva::slideshow::overlay {
struct SlideOverlays;
}

namespace zorva::engine::slide_title {

using Rect = ::zorva::slideshow::compose::Rect;

// A screen prepared for one slide size; never changed once made.
class ScreenCompose final : public TitleCompose {
public:
    // Never fails: every value it takes is sanitised first. Long text shrinks once to fit
    // 90% of the slide's width.
    static ScreenCompose make(const TitleSettings& titles, const ::zorva::slideshow::overlay::IdentityPlate& plate,
                              slideshow::Title screen, std::uint64_t width, std::uint64_t height);

    raster::Rgba8Image compose() const;
    std::uint64_t key() const override;
    // Where the plate or text lands, in slide pixels; none when the screen shows only its colour.
    std::optional<Rect> plate_box() const;
    RenderResult result(std::uint64_t stamp) const override;

    const SlideSettings& layout() const { return layout_; }
    const std::shared_ptr<const ::zorva::slideshow::overlay::SlideOverlays>& overlays() const { return overlays_; }
    double plate_size() const;

private:
    SlideSettings layout_;
    std::shared_ptr<const ::zorva::slideshow::overlay::SlideOverlays> overlays_;
    std::uint64_t width_ = 0, height_ = 0;
    slideshow::Title screen_ = slideshow::Title::Intro;
};

}  // namespace zorva::engine::slide_title
