/*
 * Keeps the brush stroke in progress as a coverage buffer and shows it through a texture. update
 * starts a new LiveStroke when the parameters no longer match or the points have become fewer,
 * then stamp adds dabs for the new points and widens the dirty rectangle. region turns coverage
 * into premultiplied pixels, so that after a first full upload only the dirty part is sent. paint
 * runs update and draws the texture; the stroke in the slot carries the state from one call to the
 * next.
 */
#include "zorva/ui/render/brush_live.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "zorva/geom/point.h"
#include "zorva/pipeline/masks/brush.h"
#include "zorva/ui/kit/painter.h"

namespace zorva::ui::brush_live {

namespace {

// Rounds up so that a partly covered last pixel gets its own column or row: 100.2 at scale 1.5 is
// 150.3 and gives 151, as long as MAX_SIDE allows it. The clamp comes before the cast, since
// casting a double out of range is undefined.
std::uint64_t side_of(float length, float scale) {
    const double v = std::ceil(static_cast<double>(length) * static_cast<double>(scale));
    if (!std::isfinite(v)) return 1;
    return static_cast<std::uint64_t>(std::clamp(v, 1.0, static_cast<double>(MAX_SIDE)));
}

// A coordinate as a buffer index within 0 … limit.
std::uint64_t clamp_index(double v, std::uint64_t limit) {
    return static_cast<std::uint64_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
}

}  // namespace

// A scale that is not finite or not positive counts as 1. If the longer side would exceed
// MAX_SIDE, the scale is lowered for both sides alike, which keeps the proportions: twice the
// limit halves the scale.
float LiveStroke::buffer_scale(const Params& p) {
    float scale = std::isfinite(p.scale) && p.scale > 0 ? p.scale : 1.0f;
    const float longest = std::max(p.screen.max.x - p.screen.min.x, p.screen.max.y - p.screen.min.y);
    if (longest * scale > static_cast<float>(MAX_SIDE)) scale = static_cast<float>(MAX_SIDE) / longest;
    return scale;
}

LiveStroke LiveStroke::start(const Params& p) {
    LiveStroke s;
    s.screen = p.screen;
    s.scale = buffer_scale(p);
    s.radius = p.radius;
    s.inner_radius = p.inner_radius;
    s.flow = p.flow;
    s.cap = p.cap;
    s.opacity = p.opacity;
    s.colour = p.colour;
    s.width = side_of(p.screen.max.x - p.screen.min.x, s.scale);
    s.height = side_of(p.screen.max.y - p.screen.min.y, s.scale);
    s.coverage.assign(s.width * s.height, 0.0f);
    return s;
}

// The stored scale is already the limited one, so it is compared with buffer_scale(p). Compared
// with p.scale, a stroke with a lowered scale would start anew on every update.
bool LiveStroke::made_for(const Params& p) const {
    return screen.min.x == p.screen.min.x && screen.min.y == p.screen.min.y && screen.max.x == p.screen.max.x &&
           screen.max.y == p.screen.max.y && scale == buffer_scale(p) && radius == p.radius &&
           inner_radius == p.inner_radius && flow == p.flow && cap == p.cap && opacity == p.opacity && colour == p.colour;
}

// Handles only the points after the first stamped ones, so points must be the whole gesture so far
// and not just its new part. last_dab and last_pressure carry the path over from the previous
// call. Returns false if there is no new point.
bool LiveStroke::stamp(std::span<const kit::Pos2> points, std::span<const float> pressures) {
    if (points.size() <= stamped) return false;
    const double r = static_cast<double>(radius) * scale;
    std::vector<geom::Point> dabs;
    std::vector<float> dab_pressures;
    std::optional<geom::Point> last = last_dab ? std::optional(geom::Point{last_dab->x, last_dab->y}) : std::nullopt;
    for (std::size_t i = stamped; i < points.size(); ++i) {
        const double x = (static_cast<double>(points[i].x) - screen.min.x) * scale;
        const double y = (static_cast<double>(points[i].y) - screen.min.y) * scale;
        const std::size_t before = dabs.size();
        if (!pipeline::masks::push_dabs(dabs, last, x, y, r)) continue;
        // Points beyond the end of pressures reuse its last value: {0.4, 0.6} for four points
        // gives 0.4, 0.6, 0.6, 0.6. Without any pressures it is 1.
        const float q = i < pressures.size() ? pressures[i] : (pressures.empty() ? 1.0f : pressures.back());
        // The first point has no predecessor, so its pressure range starts and ends at q.
        const float from = last ? last_pressure : q;
        pipeline::masks::push_pressures(dab_pressures, dabs.size() - before, from, q);
        last = geom::Point{x, y};
        last_pressure = q;
    }
    // Points skipped above count as done too and are not tried again.
    stamped = points.size();
    if (last) last_dab = Point{last->x, last->y};

    const float rf = radius * scale, ri = inner_radius * scale;
    for (std::size_t k = 0; k < dabs.size(); ++k) {
        const double cx = dabs[k].x, cy = dabs[k].y;
        if (!std::isfinite(cx) || !std::isfinite(cy)) continue;
        const float q = dab_pressures[k];
        float big_r, strength;
        // A NaN pressure gives the full radius and flow.
        if (std::isnan(q)) {
            big_r = std::max(rf, 0.5f);
            strength = flow;
        } else {
            const float qc = std::clamp(q, 0.0f, 1.0f);
            // Pressure scales the radius from a tenth up to the whole, but not below half a pixel.
            // With rf 20 and q 0.5 the radius is 0.55 * 20 = 11 and the strength half the flow.
            big_r = std::min(std::max((0.1f + 0.9f * qc) * rf, 0.5f), std::max(rf, 0.5f));
            strength = flow * qc;
        }
        // The core shrinks with the radius: ri 10 of rf 20 becomes 5.5 at radius 11. The test for
        // rf avoids a division by zero.
        const float core = rf <= 0 ? ri : ri * big_r / rf;
        const PixelRect box{clamp_index(std::floor(cx - big_r), width), clamp_index(std::floor(cy - big_r), height),
                            clamp_index(std::ceil(cx + big_r), width), clamp_index(std::ceil(cy + big_r), height)};
        // A dab wholly outside the buffer is clipped to an empty box and must not widen dirty.
        if (box.x0 >= box.x1 || box.y0 >= box.y1) continue;
        for (std::uint64_t py = box.y0; py < box.y1; ++py) {
            float* row = coverage.data() + py * width;
            // The half moves the measurement to the centre of the pixel.
            const double dy = static_cast<double>(py) + 0.5 - cy;
            for (std::uint64_t px = box.x0; px < box.x1; ++px) {
                const double dx = static_cast<double>(px) + 0.5 - cx;
                const float d = static_cast<float>(std::sqrt(dx * dx + dy * dy));
                if (d > big_r) continue;
                float a = strength;
                if (d > core) {
                    // Full strength up to the core, then a smooth fall to zero at the rim;
                    // halfway, t = 0.5 leaves half. Here d lies above core and not above big_r, so
                    // the divisor is positive.
                    const float t = std::clamp((d - core) / (big_r - core), 0.0f, 1.0f);
                    a = strength * (1.0f - t * t * (3.0f - 2.0f * t));
                }
                const float c = row[px];
                // Each dab fills a share of what is still uncovered: c 0.5 and a 0.5 give 0.75.
                // cap bounds the sum however often dabs overlap.
                row[px] = std::min(c + (1.0f - c) * a, cap);
            }
        }
        // One box around all dabs since the last update, so a single upload covers them.
        if (dirty) {
            dirty = PixelRect{std::min(dirty->x0, box.x0), std::min(dirty->y0, box.y0), std::max(dirty->x1, box.x1),
                              std::max(dirty->y1, box.y1)};
        } else {
            dirty = box;
        }
    }
    return true;
}

// Pixels of rect beyond the buffer come out transparent, and a reversed rect gives an empty image.
softpaint::ImageRgba LiveStroke::region(const PixelRect& rect) const {
    softpaint::ImageRgba out;
    out.width = rect.x1 > rect.x0 ? rect.x1 - rect.x0 : 0;
    out.height = rect.y1 > rect.y0 ? rect.y1 - rect.y0 : 0;
    out.pixels.resize(out.width * out.height);
    for (std::uint64_t y = 0; y < out.height; ++y) {
        const std::uint64_t by = rect.y0 + y;
        for (std::uint64_t x = 0; x < out.width; ++x) {
            const std::uint64_t bx = rect.x0 + x;
            const float c = bx < width && by < height ? coverage[by * width + bx] : 0.0f;
            const float v = std::round(opacity * c * 255.0f);
            const auto alpha = static_cast<unsigned>(std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 255.0f));
            softpaint::Color32 px{};
            if (alpha == 255) {
                px = {colour[0], colour[1], colour[2], 255};
            } else if (alpha != 0) {
                // Multiplies by alpha / 255 with rounding but no division: 200 at alpha 128 gives
                // t = 25728, and (25728 + 100) >> 8 is 100.
                const auto mul = [alpha](std::uint8_t ch) {
                    const unsigned t = ch * alpha + 128;
                    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
                };
                px = {mul(colour[0]), mul(colour[1]), mul(colour[2]), static_cast<std::uint8_t>(alpha)};
            }
            out.pixels[y * out.width + x] = px;
        }
    }
    return out;
}

// The returned Upload describes what was just sent to the texture; nothing is returned if no pixel
// changed.
std::optional<Upload> update(std::optional<LiveStroke>& slot, const Params& params, std::span<const kit::Pos2> points,
                             std::span<const float> pressures) {
    // Fewer points than stamped: a new gesture.
    if (!slot || !slot->made_for(params) || points.size() < slot->stamped) slot = LiveStroke::start(params);
    LiveStroke& s = *slot;
    s.stamp(points, pressures);
    // Cleared even when the texture is new, since the full upload below already contains the dirty
    // part.
    const auto dirty = std::exchange(s.dirty, std::nullopt);
    const softpaint::TextureOptions linear{softpaint::Filter::linear, softpaint::Filter::linear};
    if (!s.texture) {
        Upload up{true, 0, 0, s.region({0, 0, s.width, s.height})};
        s.texture.emplace(up.pixels, linear);
        return up;
    }
    if (!dirty) return std::nullopt;
    Upload up{false, dirty->x0, dirty->y0, s.region(*dirty)};
    s.texture->update(up.x, up.y, up.pixels);
    return up;
}

void paint(std::optional<LiveStroke>& slot, kit::Painter& painter, const Params& params,
           std::span<const kit::Pos2> points, std::span<const float> pressures) {
    update(slot, params, points, pressures);
    const LiveStroke& s = *slot;
    if (!s.texture || !*s.texture) return;
    // Taken from the buffer and not from the screen rectangle, because side_of rounds up. 151
    // pixels at scale 1.5 are drawn about 100.67 wide, and squeezing them into 100.2 would shift
    // the dabs.
    const kit::Vec2 size{static_cast<float>(s.width) / s.scale, static_cast<float>(s.height) / s.scale};
    painter.image(s.texture->id(), kit::Rect::from_min_size(s.screen.min, size));
}

}  // namespace zorva::ui::brush_live
