// The camera's focus point on the loupe: the focus area mapped into the displayed frame and
// drawn as four corner brackets around a centre dot.

#include <algorithm>
#include <cmath>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/ui/kit/painter.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::detail {

namespace {

constexpr kit::Color32 SHADE{0, 0, 0, 170};
constexpr kit::Color32 GREEN{90, 230, 110, 255};

}  // namespace

// Gives the focus area as fractions of the displayed frame, or nothing if there is no focus area,
// the frame can't be inverted or the area's centre is cropped away.
std::optional<geom::Rect> focus_box(const catalog::model::Photo& photo) {
    if (!photo.meta.focus) return std::nullopt;
    const auto& settings = *photo.develop;
    const pipeline::geometry::Frame frame = frame_of(photo, settings, true);
    const OutputSize out = output_size(frame);
    const double w = static_cast<double>(out.width), h = static_cast<double>(out.height);
    // The frame maps output pixels to the image, and the focus area has to go the other way.
    const auto inverse = frame.out_to_norm(w, h).inverse();
    if (!inverse) return std::nullopt;
    const geom::Rect r = geom::map_norm_rect(settings.orientation, photo.meta.focus->rect);
    // All four corners are mapped, since under a rotation any of them may be the outermost; the
    // result is the upright box around them. With w = 2000, a corner at 500 becomes 0.25.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const auto& [x, y] : {std::pair{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}}) {
        const geom::Point p = inverse->apply(x, y);
        x0 = std::min(x0, p.x / w);
        x1 = std::max(x1, p.x / w);
        y0 = std::min(y0, p.y / h);
        y1 = std::max(y1, p.y / h);
    }
    // std::min and std::max keep their first argument against a NaN, so corners that all come out
    // NaN leave the infinite starting values, which are caught here.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return std::nullopt;
    // Only the centre must be in view: a box from -0.05 to 0.15 has its centre at 0.05 and is
    // kept, uncut.
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    if (cx < 0 || cx > 1 || cy < 0 || cy > 1) return std::nullopt;
    return geom::Rect{x0, y0, x1, y1};
}

void draw_focus_point(kit::Context& ctx, kit::Painter& painter, Rect image, const catalog::model::Photo& photo,
                      std::string_view id) {
    const auto box = focus_box(photo);
    if (!box) return;
    const Pos2 a{image.min.x + image.width() * static_cast<float>(box->x0),
                 image.min.y + image.height() * static_cast<float>(box->y0)};
    const Pos2 b{image.min.x + image.width() * static_cast<float>(box->x1),
                 image.min.y + image.height() * static_cast<float>(box->y1)};
    Rect r{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
    const Pos2 c = r.center();
    // A tiny area grows about its centre to 14 a side, so the brackets stay apart.
    r = Rect::from_center_size(c, {std::max(r.width(), 14.0f), std::max(r.height(), 14.0f)});
    // At the smallest size 0.3 * 14 is 4.2, so the arm is 5 and a gap of 4 is left between two
    // arms.
    const float L = std::max(0.3f * std::min(r.width(), r.height()), 5.0f);
    const std::array<std::array<Pos2, 3>, 4> brackets = {{
        {Pos2{r.min.x + L, r.min.y}, r.min, Pos2{r.min.x, r.min.y + L}},
        {Pos2{r.max.x - L, r.min.y}, Pos2{r.max.x, r.min.y}, Pos2{r.max.x, r.min.y + L}},
        {Pos2{r.min.x + L, r.max.y}, Pos2{r.min.x, r.max.y}, Pos2{r.min.x, r.max.y - L}},
        {Pos2{r.max.x - L, r.max.y}, r.max, Pos2{r.max.x, r.max.y - L}},
    }};
    for (const auto& bracket : brackets) {
        // The wide dark line goes first, leaving a rim of 1 on both sides of the green one.
        painter.line(bracket, {4.0f, SHADE});
        painter.line(bracket, {2.0f, GREEN});
    }
    painter.circle_filled(c, 2.5f, SHADE);
    painter.circle_filled(c, 1.5f, GREEN);
    widgets::register_widget(ctx, std::string(id), r);
}

// The centre of the focus box as fractions of the displayed frame; focus_box has already ensured
// that it lies within 0 to 1.
std::optional<std::array<float, 2>> focus_pan(const catalog::Catalog& catalog, catalog::model::PhotoId photo) {
    const auto record = catalog.photo(photo);
    if (!record) return std::nullopt;
    const auto box = focus_box(*record);
    if (!box) return std::nullopt;
    return std::array<float, 2>{static_cast<float>((box->x0 + box->x1) / 2), static_cast<float>((box->y0 + box->y1) / 2)};
}

}  // namespace zorva::ui::panels::detail
