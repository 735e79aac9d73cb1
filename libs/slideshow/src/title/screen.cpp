// A title screen as a slide: its layout, its plate resolved as an overlay (shrunk once when
// wider than the slide), the picture and its key.
#include "zorva/slideshow/title_screen.h"

#include <algorithm>
#include <span>

#include "zorva/base/siphash.h"
#include "zorva/base/unicode.h"

namespace zorva::slideshow::title {

namespace {

namespace cs = compose;
using overlay::IdentityPlate;
using overlay::OverlaySettings;
using overlay::SlideOverlays;
using settings::SlideSettings;

// The whole slide in the screen's colour.
SlideSettings screen_layout(const TitleScreen& s) {
    // Everything that could add to the picture is set here by hand, so a change to the defaults of
    // SlideSettings can't reach a title screen.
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

std::shared_ptr<const SlideOverlays> plate_overlays(const IdentityPlate& plate, watermark::LogoCache& logos) {
    OverlaySettings shown;
    shown.identity_plate = plate;
    return std::make_shared<const SlideOverlays>(SlideOverlays::resolve(shown.sanitized(), nullptr, logos));
}

}  // namespace

// Doesn't look at `enabled`; the caller decides whether the screen is shown. `overlays_` stays
// null when there is nothing to draw over the colour, and the other methods test it for that.
PreparedScreen PreparedScreen::make(const TitleSettings& titles, const IdentityPlate& library_plate, Title screen,
                                    std::uint64_t width, std::uint64_t height, watermark::LogoCache& logos) {
    const TitleScreen s = titles.screen(screen).sanitized();
    PreparedScreen out;
    out.layout_ = screen_layout(s);
    out.width_ = width;
    out.height_ = height;
    out.screen_ = screen;
    if (s.content == TitleContent::None) return out;

    IdentityPlate plate;
    // Only the words, image and opacity come from the library's plate. Size and placement are the
    // screen's, and its colour too when override_color is set.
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
    plate.placement = {overlay::Anchor::Center, 0, 0, overlay::RelativeTo::Slide};
    plate.enabled = true;
    plate.behind = false;
    // Covers both kinds of content, as the plate is filled in by now.
    if (base::trim_white(plate.text).empty() && base::trim_white(plate.image).empty()) return out;

    out.overlays_ = plate_overlays(plate, logos);
    // Text wider than the slide shrinks once to fit.
    const auto layout = cs::layout(out.layout_, width, height, 1.0);
    // The limit is nine tenths of the slide's width, and it holds for an image as well as for
    // text.
    const double fit = 0.9 * layout.slide.width();
    const auto boxes = out.overlays_->boxes(layout);
    if (!boxes.empty()) {
        const double w = boxes.front().rect.width();
        if (w > 0 && w > fit) {
            // On a slide 1000 wide `fit` is 900, so a plate of size 0.1 that measures 1800 becomes
            // 900 × 0.1 / 1800 = 0.05. The floor is the smallest scale that sanitized() allows;
            // the result isn't measured again, so a plate stopped by the floor can still be too
            // wide.
            plate.size = std::max(fit * plate.size / w, 0.005);
            // The size is part of the resolved overlays, so they have to be resolved anew.
            out.overlays_ = plate_overlays(plate, logos);
        }
    }
    return out;
}

// The size after any shrinking, or 0 for a screen without a plate.
double PreparedScreen::plate_size() const { return overlays_ ? overlays_->settings.identity_plate.size : 0; }

// There is no photo and the step does nothing; compose_with is used because it also returns the
// layout that draw_front needs.
raster::Rgba8Image PreparedScreen::compose() const {
    const raster::Rgba8Image none;
    auto composed = cs::compose_with(none, nullptr, layout_, width_, height_, [](raster::Rgba8Image&, const cs::Layout&) {});
    if (overlays_) overlays_->draw_front(composed.image, composed.layout);
    return std::move(composed.image);
}

// Takes in what the picture depends on: layout, plate and size. The intro and the ending get
// different keys even when they look the same. Anything new that changes the pixels must be
// written here too.
std::uint64_t PreparedScreen::key() const {
    base::SipHasher<1, 3, 64> h(base::SipKey{});
    const std::uint8_t head[] = {'t', 'i', 't', 'l', 'e', 0xFF};
    h.write(std::span(head));
    h.write_u64(screen_ == Title::Intro ? 0 : 1);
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

// Uses the same layout as make(), with aspect 1.0, so the box belongs to the plate as it was
// fitted there.
std::optional<cs::Rect> PreparedScreen::plate_box() const {
    if (!overlays_) return std::nullopt;
    const auto boxes = overlays_->boxes(cs::layout(layout_, width_, height_, 1.0));
    if (boxes.empty()) return std::nullopt;
    return boxes.front().rect;
}

}  // namespace zorva::slideshow::title
