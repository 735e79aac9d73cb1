/*
 * Turns a pane, a zoom and a pan into the screen rectangle of an image, and turns clicks, drags
 * and pinches on that rectangle back into a new zoom and pan. A pan is, for each axis, the
 * fraction of the image that sits at the pane's centre, so 0.5 is centred. size_at and bounded_pan
 * are shared by placing (fit_rect) and navigating (navigate_to), which keeps the two in agreement.
 * CanvasMap then converts points between the placed rectangle and the frame's normalised
 * coordinates.
 */
#include "zorva/ui/panels/detail/geometry.h"

#include <algorithm>
#include <cmath>

#include "zorva/catalog/model/photo.h"
#include "zorva/pipeline/geometry/frame.h"

namespace zorva::ui::panels::detail {

namespace {

// Limits the zoom that navigate_to hands out; size_at applies no ceiling of its own.
constexpr double MAX_PERCENT = 800;

bool valid_ppp(float ppp) { return std::isfinite(ppp) && ppp > 0; }

// The clamp comes before the cast because converting a negative or oversized double to an integer
// is undefined. A side is never 0: 0.3 rounds to 0 and is raised to 1.
std::uint64_t output_side(double v) {
    if (!std::isfinite(v)) return 1;
    return static_cast<std::uint64_t>(std::clamp(std::round(v), 1.0, 1e9));
}

// The size of the image in the pane at a zoom.
std::pair<double, double> size_at(Rect pane, const state::Zoom& zoom, std::uint64_t n, double aspect, float ppp) {
    const double W = pane.width(), H = pane.height();
    const double a = std::isfinite(aspect) && aspect > 0 ? aspect : 1.0;
    // A percentage that is zero, negative or not finite drops through to the sizing below and
    // behaves as "fit".
    if (zoom.kind == state::Zoom::Kind::Percent && std::isfinite(zoom.percent) && zoom.percent > 0) {
        // Percent counts physical pixels per pixel of n, then converts to points: n = 4000 at 50%
        // with ppp 2 is 1000 points wide.
        const double width = zoom.percent * static_cast<double>(n) / 100.0 / (valid_ppp(ppp) ? ppp : 1.0);
        return {width, width / a};
    }
    // With a 900x600 pane and a square image, narrower is true: "fit" gives 600x600 and "fill"
    // gives 900x900.
    const bool narrower = a < W / H;
    // "fill" covers the pane: the other way round from "fit".
    const bool by_height = zoom.kind == state::Zoom::Kind::Fill ? !narrower : narrower;
    if (by_height) return {a * H, H};
    return {W, W / a};
}

// Keeps the pane covered on one axis: an extent of 500 over a size of 2000 gives half = 0.125, so
// the pan stays within 0.125 to 0.875.
float pan_axis(double extent, double size, float pan) {
    const double e = std::max(extent, 0.0);
    // An image no larger than the pane is centred whatever the pan. The negated test also catches
    // a NaN size, and it guarantees half < 0.5 so that the clamp bounds are in order.
    if (!(size > e)) return 0.5f;
    const double half = e / size / 2;
    const double p = std::isfinite(pan) ? pan : 0.5;
    return static_cast<float>(std::clamp(p, half, 1 - half));
}

}  // namespace

// Asks the frame for its mapping at eight units per point, with each side rounded and at least 1.
// The scale used by norm and screen has to agree with that 8, or points land in the wrong place.
CanvasMap CanvasMap::make(const pipeline::geometry::Frame& frame, Rect image) {
    CanvasMap m;
    m.rect = image;
    const double w = std::max(std::round(static_cast<double>(image.width()) * 8), 1.0);
    const double h = std::max(std::round(static_cast<double>(image.height()) * 8), 1.0);
    m.to_norm = frame.out_to_norm(w, h);
    // A mapping that cannot be inverted leaves a default Affine here instead of failing.
    m.from_norm = m.to_norm.inverse().value_or(geom::Affine{});
    return m;
}

// Works on the offset from the rectangle's corner and does not clamp, so a point outside the image
// is mapped as well.
std::pair<double, double> CanvasMap::norm(double x, double y) const {
    const auto p = to_norm.apply((x - rect.min.x) * scale, (y - rect.min.y) * scale);
    return {p.x, p.y};
}

Pos2 CanvasMap::screen(double x, double y) const {
    const auto p = from_norm.apply(x, y);
    return {static_cast<float>(rect.min.x + p.x / scale), static_cast<float>(rect.min.y + p.y / scale)};
}

// The crop rectangle is in fractions of the frame: x0 = 0.25 and x1 = 0.75 with ow = 4000 give a
// width of 2000.
OutputSize output_size(const pipeline::geometry::Frame& frame) {
    const auto& r = frame.crop.rect;
    return {output_side((r.x1 - r.x0) * frame.ow), output_side((r.y1 - r.y0) * frame.oh)};
}

double aspect_of(OutputSize size) {
    return static_cast<double>(std::max<std::uint64_t>(size.width, 1)) /
           static_cast<double>(std::max<std::uint64_t>(size.height, 1));
}

// Zero photo sides are raised to 1 before the frame is built. The embedded lens, if there is one,
// is copied into a local optional, and an empty optional is passed otherwise.
pipeline::geometry::Frame frame_of(const catalog::model::Photo& photo, const develop::settings::DevelopSettings& settings,
                                   bool apply_crop) {
    std::optional<develop::settings::EmbeddedLens> lens;
    if (photo.embedded_lens) lens = **photo.embedded_lens;
    return pipeline::geometry::Frame::with_lens(std::max<std::uint32_t>(photo.width, 1),
                                                std::max<std::uint32_t>(photo.height, 1), settings, apply_crop, lens);
}

// Prefers the texture's own aspect when it differs from the computed one by more than 2%. Against
// 1.5, a texture at 1.52 (1.3% off) is ignored while one at 1.0 wins. Crop mode keeps the computed
// aspect.
double display_aspect(OutputSize size, std::optional<double> texture_aspect, bool crop_mode) {
    const double aspect = aspect_of(size);
    if (!crop_mode && texture_aspect && std::isfinite(*texture_aspect) && *texture_aspect > 0 &&
        std::abs(*texture_aspect / aspect - 1) > 0.02)
        return *texture_aspect;
    return aspect;
}

// Fits the texture inside the image rectangle at its own aspect, by width first and by height if
// that comes out too tall.
Rect texture_rect(Rect image, std::uint64_t w, std::uint64_t h, float ppp) {
    const double a = static_cast<double>(std::max<std::uint64_t>(w, 1)) / static_cast<double>(std::max<std::uint64_t>(h, 1));
    Vec2 size{image.width(), static_cast<float>(image.width() / a)};
    if (size.y > image.height()) size = {static_cast<float>(image.height() * a), image.height()};
    if (valid_ppp(ppp)) {
        const Vec2 own{static_cast<float>(w) / ppp, static_cast<float>(h) / ppp};
        // Within two physical pixels on both axes the texture is drawn at its own size, so that it
        // is not resampled for a rounding difference. At ppp 2, a 1001 pixel texture is 500.5
        // points, one pixel from a 500 point fit.
        if (std::abs(own.x - size.x) * ppp <= 2 && std::abs(own.y - size.y) * ppp <= 2) {
            // The corner is rounded to a whole physical pixel, otherwise the unscaled texture
            // would still fall between pixels.
            const Pos2 corner{std::round((image.center().x - own.x / 2) * ppp) / ppp,
                              std::round((image.center().y - own.y / 2) * ppp) / ppp};
            return Rect::from_min_size(corner, own);
        }
    }
    return Rect::from_center_size(image.center(), size);
}

CanvasLayout layout(Rect area, bool filmstrip, bool fullscreen, bool crop_mode, state::BeforeAfter mode,
                    float filmstrip_height) {
    CanvasLayout out;
    out.canvas = area;
    if (filmstrip && !fullscreen) {
        // A filmstrip taller than the area is cut to the area, which leaves a canvas of zero
        // height and not a negative one.
        const float top = std::max(area.min.y, area.max.y - filmstrip_height);
        out.filmstrip = Rect{{area.min.x, top}, area.max};
        out.canvas.max.y = top;
    }
    // Fullscreen takes precedence over crop mode, so it has no margin even while cropping.
    const float margin = fullscreen ? 0.0f : crop_mode ? 48.0f : 24.0f;
    const Rect inner = out.canvas.shrink(margin);
    out.inner = inner;
    const Pos2 c = inner.center();
    using BA = state::BeforeAfter;
    // Each pane stops 6 points short of the middle: an inner width of 0 to 1000 gives 0 to 494 and
    // 506 to 1000. The stacked layout does the same with 14 points.
    if (mode == BA::SideBySide) {
        out.panes = {Rect{inner.min, {inner.min.x + inner.width() / 2 - 6, inner.max.y}},
                     Rect{{c.x + 6, inner.min.y}, inner.max}};
    } else if (mode == BA::TopBottom) {
        out.panes = {Rect{inner.min, {inner.max.x, inner.min.y + inner.height() / 2 - 14}},
                     Rect{{inner.min.x, c.y + 14}, inner.max}};
    } else {
        out.panes = {inner};
    }
    return out;
}

Rect fit_rect(Rect pane, const state::Zoom& zoom, std::uint64_t n, double aspect, float ppp, float pan_x, float pan_y) {
    const auto [w, h] = size_at(pane, zoom, n, aspect, ppp);
    const auto [px, py] = bounded_pan(pane, static_cast<float>(w), static_cast<float>(h), pan_x, pan_y);
    const Pos2 pc = pane.center();
    // Shifts the image so that the panned fraction lies on the pane's centre: with w = 2000 and px
    // = 0.75 the image centre moves 500 points left.
    const double cx = pc.x - w * (px - 0.5), cy = pc.y - h * (py - 0.5);
    double x0 = cx - w / 2, y0 = cy - h / 2;
    const bool percent = zoom.kind == state::Zoom::Kind::Percent && std::isfinite(zoom.percent) && zoom.percent > 0;
    // True when one image pixel covers one physical pixel. The origin is then put on a whole pixel
    // to keep the picture sharp; the size is left alone.
    if (percent && valid_ppp(ppp) && std::abs(ppp * w - static_cast<double>(n)) < 0.5) {
        x0 = std::round(x0 * ppp) / ppp;
        y0 = std::round(y0 * ppp) / ppp;
    }
    return {{static_cast<float>(x0), static_cast<float>(y0)}, {static_cast<float>(x0 + w), static_cast<float>(y0 + h)}};
}

std::pair<float, float> bounded_pan(Rect pane, float width, float height, float pan_x, float pan_y) {
    return {pan_axis(pane.width(), width, pan_x), pan_axis(pane.height(), height, pan_y)};
}

// Keeps the image point under the pointer in place while zooming by z and moving by translation.
// Gives nothing when the input is not finite, the pointer is missing or outside the pane, or there
// is no change to make.
std::optional<Navigation> navigate_to(Rect pane, Rect image, std::uint64_t n, float ppp, const state::Zoom& zoom,
                                      double z, Vec2 translation, std::optional<Pos2> pointer) {
    if (!(std::isfinite(z) && z > 0) || !std::isfinite(translation.x) || !std::isfinite(translation.y)) return std::nullopt;
    if (!pointer || !pane.contains(*pointer)) return std::nullopt;
    if (z == 1 && translation.x == 0 && translation.y == 0) return std::nullopt;
    const double iw = image.width(), ih = image.height();
    const double aspect = iw / std::max(ih, 1.0);
    const double nn = static_cast<double>(std::max<std::uint64_t>(n, 1));
    // Converts a width in points to a percentage: with n = 4000 and ppp 2 the factor is 0.05, so
    // 1000 points is 50%.
    const double scale = (valid_ppp(ppp) ? ppp : 1.0) * 100.0 / nn;
    const auto [fit_w, fit_h] = size_at(pane, state::Zoom::fit(), n, aspect, ppp);
    (void)fit_h;
    const double fit_percent = fit_w * scale;

    Navigation out;
    double nw = iw, nh = ih;
    if (z == 1) {
        out.zoom = zoom;
    } else {
        // Zooming out stops at the fit size: with a fit of 25%, going from 50% by z = 0.25 asks
        // for 12.5%, is raised to 25% and becomes "fit". The inner min keeps the floor below the
        // ceiling when a small image already fits at more than 800%.
        const double wanted = std::min(std::max(z * iw * scale, std::min(fit_percent, MAX_PERCENT)), MAX_PERCENT);
        out.zoom = fit_percent >= wanted ? state::Zoom::fit() : state::Zoom::with_percent(static_cast<float>(wanted));
        std::tie(nw, nh) = size_at(pane, out.zoom, n, aspect, ppp);
    }
    const Pos2 pc = pane.center();
    // The pointer's fraction of the old image plus its distance from the pane centre in new image
    // widths. For an image from 0 to 1000, centre 500, pointer 250 and a doubled width: 0.25 + 250
    // / 2000 = 0.375.
    const double px = (pointer->x - image.min.x) / std::max(iw, 1.0) + (pc.x - pointer->x - translation.x) / std::max(nw, 1.0);
    const double py = (pointer->y - image.min.y) / std::max(ih, 1.0) + (pc.y - pointer->y - translation.y) / std::max(nh, 1.0);
    const auto [bx, by] = bounded_pan(pane, static_cast<float>(nw), static_cast<float>(nh), static_cast<float>(px),
                                      static_cast<float>(py));
    out.pan = {bx, by};
    return out;
}

// Derives the current pan from where the image is now and subtracts the drag, so dragging right
// lowers x: a width of 2000 and a delta of 100 turn 0.5 into 0.45.
std::array<float, 2> pan_by(Rect pane, Rect image, Vec2 delta) {
    const Pos2 pc = pane.center();
    const float w = image.width(), h = image.height();
    const auto [x, y] = bounded_pan(pane, w, h, (pc.x - image.min.x - delta.x) / std::max(w, 1.0f),
                                    (pc.y - image.min.y - delta.y) / std::max(h, 1.0f));
    return {x, y};
}

// The one point of slack keeps rounding of a fitted image from counting as zoomed.
bool zoomed(Rect pane, Rect image) {
    return image.width() > pane.width() + 1 || image.height() > pane.height() + 1;
}

std::optional<ClickZoom> click_zoom(Rect pane, Rect image, const state::Zoom& zoom, std::uint32_t click_percent,
                                    std::optional<Pos2> pointer, bool real_click, bool double_click) {
    const bool is_zoomed = zoomed(pane, image);
    // A single real click on a zoomed image returns to "fit", and so does a call that is not a
    // real click. A double click goes through the toggle even when zoomed.
    const bool toggle = real_click ? (double_click || !is_zoomed) : !is_zoomed;
    if (!toggle) return ClickZoom{state::Zoom::fit(), std::nullopt};
    ClickZoom out;
    if (pointer) {
        // A pointer beside the image is clamped to its nearest edge.
        const auto frac = [](float v, float lo, float size) { return std::clamp((v - lo) / size, 0.0f, 1.0f); };
        out.pan = std::array<float, 2>{frac(pointer->x, image.min.x, image.width()),
                                       frac(pointer->y, image.min.y, image.height())};
    }
    // Only "fit" leads to the click percentage; any other kind goes back to "fit".
    out.zoom = zoom.kind == state::Zoom::Kind::Fit ? state::Zoom::with_percent(static_cast<float>(click_percent))
                                                   : state::Zoom::fit();
    return out;
}

// The longer side of the picture is 180 points, so a 3:2 image gives 180x120, set 16 points in
// from the canvas's lower right corner.
Navigator navigator_of(Rect canvas, Rect image) {
    const float r = image.width() / std::max(image.height(), 1.0f);
    const Vec2 size = r >= 1 ? Vec2{180, 180 / r} : Vec2{180 * r, 180};
    Navigator n;
    n.picture = Rect{canvas.max - Vec2{16, 16} - size, canvas.max - Vec2{16, 16}};
    n.background = n.picture.expand(5);
    const Rect visible = image.intersect(canvas);
    // Maps a screen point to the same fraction of the small picture; applied to the visible part's
    // corners, it gives the viewport.
    const auto at = [&](Pos2 p) {
        return Pos2{n.picture.min.x + (p.x - image.min.x) / std::max(image.width(), 1.0f) * n.picture.width(),
                    n.picture.min.y + (p.y - image.min.y) / std::max(image.height(), 1.0f) * n.picture.height()};
    };
    n.viewport = Rect{at(visible.min), at(visible.max)};
    return n;
}

// The picture must have nonzero sides. The result is only held to 0 to 1; fit_rect narrows it
// further to what the pane allows.
std::array<float, 2> navigator_pan(Rect picture, Pos2 pointer) {
    return {std::clamp((pointer.x - picture.min.x) / picture.width(), 0.0f, 1.0f),
            std::clamp((pointer.y - picture.min.y) / picture.height(), 0.0f, 1.0f)};
}

bool navigator_shown(Rect canvas, Rect image, bool navigator, bool fullscreen) {
    return navigator && !fullscreen &&
           (image.width() > canvas.width() + 1 || image.height() > canvas.height() + 1);
}

}  // namespace zorva::ui::panels::detail
