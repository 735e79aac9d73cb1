#include <algorithm>
#include <span>

#include "zorva/base/siphash.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/export/logo_files.h"
#include "zorva/slideshow/overlay/draw.h"
#include "zorva/engine/slideshow/title.h"
#include "zorva/raster/histogram.h"

namespace zorva::engine::slide_title {

namespace {

namespace cs = ::zorva::slideshow::compose;
using ::zorva::slideshow::overlay::IdentityPlate;
using ::zorva::slideshow::overlay::OverlaySettings;
using ::zorva::slideshow::overlay::SlideOverlays;

// The whole slide in the screen's colour.
SlideSettings screen_layout(const TitleScreen& s) {
    SlideSettings l;
    l.margin_left = l.margin_right = l.margin_top = l.margin_bottom = 0;
    l.link_margins = true;
    l.show_guides = true;
    l.aspect = ::zorva::slideshow::settings::Aspect::Screen;
    l.zoom_to_fill = false;
    l.stroke_border = false;
    l.cast_shadow = false;
    l.backdrop_color = s.color;
    l.color_wash = false;
    l.background_image.reset();
    return l.sanitized();
}

std::shared_ptr<const SlideOverlays> plate_overlays(const IdentityPlate& plate) {
    OverlaySettings settings;
    settings.identity_plate = plate;
    return std::make_shared<const SlideOverlays>(SlideOverlays::resolve(settings.sanitized(), nullptr, export_::logos()));
}

}  // namespace

ScreenCompose ScreenCompose::make(const TitleSettings& titles, const IdentityPlate& library_plate,
                                  slideshow::Title screen, std::uint64_t width, std::uint64_t height) {
    const TitleScreen s = titles.screen(screen).sanitized();
    ScreenCompose out;
    out.layout_ = screen_layout(s);
    out.width_ = width;
    out.height_ = height;
    out.screen_ = screen;
    if (s.content == TitleContent::None) return out;

    IdentityPlate plate;
    if (s.content == TitleContent::IdentityPlate) {
        plate.text = library_plate.text;
        plate.image = library_plate.image;
        plate.opacity = library_plate.opacity;
    } else {
        plate.text = s.text;
        plate.image.clear();
        plate.opacity = 1.0;
    }
    plate.size = s.scale;
    plate.color = s.override_color ? s.text_color : library_plate.color;
    plate.placement = {::zorva::slideshow::overlay::Anchor::Center, 0, 0, ::zorva::slideshow::overlay::RelativeTo::Slide};
    plate.enabled = true;
    plate.behind = false;
    if (base::trim_white(plate.text).empty() && base::trim_white(plate.image).empty()) return out;

    out.overlays_ = plate_overlays(plate);
    // Text wider than the slide shrinks once to fit.
    const auto layout = cs::layout(out.layout_, width, height, 1.0);
    const double fit = 0.9 * layout.slide.width();
    const auto boxes = out.overlays_->boxes(layout);
    if (!boxes.empty()) {
        const double w = boxes.front().rect.width();
        if (w > 0 && w > fit) {
            plate.size = std::max(fit * plate.size / w, 0.005);
            out.overlays_ = plate_overlays(plate);
        }
    }
    return out;
}

double ScreenCompose::plate_size() const { return overlays_ ? overlays_->settings.identity_plate.size : 0; }

raster::Rgba8Image ScreenCompose::compose() const {
    const raster::Rgba8Image none;
    auto composed = cs::compose_with(none, nullptr, layout_, width_, height_, [](raster::Rgba8Image&, const cs::Layout&) {});
    if (overlays_) overlays_->draw_front(composed.image, composed.layout);
    return std::move(composed.image);
}

std::uint64_t ScreenCompose::key() const {
    base::SipHasher<1, 3, 64> h(base::SipKey{});
    const std::uint8_t head[] = {'t', 'i', 't', 'l', 'e', 0xFF};
    h.write(std::span(head));
    h.write_u64(screen_ == slideshow::Title::Intro ? 0 : 1);
    h.write_u64(layout_.pixel_key());
    if (overlays_) {
        h.write_u64(1);
        h.write_u64(overlays_->key());
    } else {
        h.write_u64(0);
    }
    h.write_u64(width_);
    h.write_u64(height_);
    return h.finish()[0];
}

std::optional<Rect> ScreenCompose::plate_box() const {
    if (!overlays_) return std::nullopt;
    const auto boxes = overlays_->boxes(cs::layout(layout_, width_, height_, 1.0));
    if (boxes.empty()) return std::nullopt;
    return boxes.front().rect;
}

RenderResult ScreenCompose::result(std::uint64_t stamp) const {
    RenderResult r;
    pipeline::Rendered picture;
    raster::Rgba8Image image = compose();
    picture.histogram = raster::Histogram::of_srgb8(image);
    picture.image = std::move(image);
    r.rendered = std::move(picture);
    r.key = key();
    r.stamp = stamp;
    return r;
}

}  // namespace zorva::engine::slide_title
