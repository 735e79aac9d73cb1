/*
 * Renders one slide: layout() turns settings, a slide size and a photo's aspect into rectangles,
 * and compose_steps() paints them from back to front, ending with the photo. Each image drawn goes
 * through prepare(), which cuts and scales it to the pixels it covers, and then paint(), which
 * blends it in. The photo is prepared before anything is painted, because whether it is opaque
 * decides which pixels the lower layers may leave out. Rectangles stay fractional until
 * pixels_of() or prepare() rounds them to a box within the image. Row work goes through
 * raster::par_rows, and each callback writes only the row it is given.
 */
#include "zorva/slideshow/compose.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "zorva/raster/blur.h"
#include "zorva/raster/par_rows.h"
#include "zorva/raster/resample.h"

namespace zorva::slideshow::compose {

namespace {

using raster::Rgba8;
using raster::Rgba8Image;

constexpr double DEGREE = 0.017453292519943295;

// round(v) (halves away from zero) clamped to 0..255, in a form the compiler vectorises: the
// fraction v - trunc(v) is exact for these magnitudes.
inline std::uint8_t to_byte(float v) {
    // Clamping first keeps the cast in range, and 255 has no fraction left, so the added 1 can't
    // reach 256. 254.5 gives 254 + 1 = 255, and 254.4 stays 254.
    v = std::clamp(v, 0.0f, 255.0f);
    const int whole = static_cast<int>(v);
    return static_cast<std::uint8_t>(whole + (v - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

// A pixel bound from a fractional edge: rounded, within 0..limit, `otherwise` when not finite.
std::size_t bound(double v, std::size_t limit, std::size_t otherwise) {
    // Tested before the clamp, which would pass a NaN through to an integer conversion that is
    // undefined for it. An infinite edge takes `otherwise` too, not the limit.
    if (!std::isfinite(v)) return otherwise;
    return static_cast<std::size_t>(std::clamp(std::round(v), 0.0, static_cast<double>(limit)));
}

// The whole pixels a rectangle covers on the image: columns [x0, x1), rows [y0, y1).
struct PixelBox {
    // The default is an empty box, which the callers use to mean that nothing is left out.
    std::size_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The far edges never fall below the near ones, so widths can be subtracted unsigned, and a far
// edge that isn't finite gives an empty box. Columns 10.4 to 20.5 become [10, 21), eleven pixels.
PixelBox pixels_of(std::size_t w, std::size_t h, const Rect& r) {
    const std::size_t x0 = bound(r.x0, w, 0), y0 = bound(r.y0, h, 0);
    return {x0, y0, std::max(bound(r.x1, w, x0), x0), std::max(bound(r.y1, h, y0), y0)};
}

bool empty(const PixelBox& b) { return b.x0 >= b.x1 || b.y0 >= b.y1; }

// One row of the colour copied into each row of the box, leaving out `keep` (painted over
// opaquely later): a copy runs far faster than storing the pixels one by one.
void fill(Rgba8Image& img, const PixelBox& b, const settings::Rgb& c, const PixelBox& keep = {}) {
    // Also keeps the subtraction below from wrapping. The box must already lie within the image,
    // as the copies check nothing.
    if (empty(b)) return;
    const std::vector<Rgba8> line(b.x1 - b.x0, Rgba8{c[0], c[1], c[2], 255});
    // Columns of the box to the left and right of `keep` on the rows it crosses.
    const std::size_t cut0 = std::clamp(keep.x0, b.x0, b.x1), cut1 = std::clamp(keep.x1, cut0, b.x1);
    raster::par_rows(img.pixels(), img.width(), [&](std::size_t y, std::span<Rgba8> row) {
        if (y < b.y0 || y >= b.y1) return;
        Rgba8* to = row.data();
        if (empty(keep) || y < keep.y0 || y >= keep.y1) {
            std::copy(line.begin(), line.end(), to + b.x0);
            return;
        }
        std::copy(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(cut0 - b.x0), to + b.x0);
        std::copy(line.begin() + static_cast<std::ptrdiff_t>(cut1 - b.x0), line.end(), to + cut1);
    });
}

// A slide of the backdrop colour but for `keep`, its pages first touched by the rows that
// fill them.
Rgba8Image backdrop(const Size& size, const settings::Rgb& c, const PixelBox& keep) {
    // Pixels inside `keep` get no colour here, so the caller must paint all of them opaquely
    // before anything reads them.
    Rgba8Image img(size.width, size.height, raster::PixelVec<Rgba8>(size.width * size.height));
    fill(img, {0, 0, size.width, size.height}, c, keep);
    return img;
}

// Each pixel's red, green and blue moved toward (r, g, b) by its weight, alpha made 255: a
// channel at a time over the row, which the compiler vectorises.
void toward(std::span<Rgba8> row, std::span<const float> weight, float r, float g, float b) {
    // `weight` needs an entry for each pixel of the row. A channel of 100 moved toward 200 with
    // weight 0.25 becomes 125.
    const std::size_t n = row.size();
    std::vector<std::uint8_t> out(n);
    const auto channel = [&](auto get, float target) {
        for (std::size_t x = 0; x < n; ++x) {
            const float old = get(row[x]);
            out[x] = to_byte(weight[x] * (target - old) + old);
        }
    };
    channel([](const Rgba8& p) { return static_cast<float>(p.r); }, r);
    for (std::size_t x = 0; x < n; ++x) row[x].r = out[x];
    channel([](const Rgba8& p) { return static_cast<float>(p.g); }, g);
    for (std::size_t x = 0; x < n; ++x) row[x].g = out[x];
    channel([](const Rgba8& p) { return static_cast<float>(p.b); }, b);
    for (std::size_t x = 0; x < n; ++x) {
        row[x].b = out[x];
        row[x].a = 255;
    }
}

// A linear gradient through the slide's centre: each pixel centre is projected on the wash's
// direction, and the result is scaled so that the strength runs from 0 at one extreme corner to
// the full opacity at the opposite one.
void wash(Rgba8Image& img, const SlideSettings& s) {
    const double w = static_cast<double>(img.width()), h = static_cast<double>(img.height());
    const double a = s.wash_angle * DEGREE;
    // Rows count downward, so the sine is negated to make a growing angle turn anticlockwise on
    // screen.
    const double dx = std::cos(a), dy = -std::sin(a);
    // How far the slide reaches from its centre along the direction. At angle 0 on a slide 1000
    // wide this is 500, so column 750 lies 250.5 from the centre and gets (250.5 / 500 + 1) * 0.5,
    // about 0.75 of the opacity.
    const double half = std::max(w / 2 * std::abs(std::cos(a)) + h / 2 * std::abs(std::sin(a)), 1e-9);
    const float opacity = static_cast<float>(s.wash_opacity);
    const float wr = s.wash_color[0], wg = s.wash_color[1], wb = s.wash_color[2];
    // The projection is a column part plus a row part, so the column part is worked out once and
    // shared by every row.
    std::vector<double> across(img.width());
    for (std::size_t x = 0; x < across.size(); ++x) across[x] = (static_cast<double>(x) + 0.5 - w / 2) * dx;
    raster::par_rows(img.pixels(), img.width(), [&](std::size_t y, std::span<Rgba8> row) {
        const double down = (static_cast<double>(y) + 0.5 - h / 2) * dy;
        std::vector<float> strength(row.size());
        for (std::size_t x = 0; x < row.size(); ++x)
            strength[x] = opacity * static_cast<float>(std::clamp(((across[x] + down) / half + 1) * 0.5, 0.0, 1.0));
        toward(row, strength, wr, wg, wb);
    });
}

// 1 where the pixel centre lies in [from, to), blurred.
raster::Plane profile(std::size_t n, double from, double to, float sigma) {
    // A plane one row high, whether it stands for the slide's columns or its rows.
    auto plane = raster::Plane::from_fn(n, 1, [&](std::size_t i, std::size_t) {
        const double c = static_cast<double>(i) + 0.5;
        return from <= c && c < to ? 1.0f : 0.0f;
    });
    return raster::gaussian(plane, sigma);
}

// Pixels inside `hidden` are painted over opaquely right after, so they are left alone: most of
// a drop shadow lies under its frame or photo.
void shadow(Rgba8Image& img, const Shadow& sh, double opacity_in, const PixelBox& hidden) {
    // A rectangle blurred by a Gaussian equals the product of its blurred column and row profiles.
    // Two blurs of a single line therefore stand for the whole mask: 1920 and 1080 values instead
    // of two million.
    const float sigma = static_cast<float>(sh.sigma);
    const raster::Plane columns = profile(img.width(), sh.rect.x0, sh.rect.x1, sigma);
    const raster::Plane rows = profile(img.height(), sh.rect.y0, sh.rect.y1, sigma);
    const float opacity = static_cast<float>(opacity_in);
    const std::span<const float> wx = columns.pixels();
    // A pixel is darkened where wy * opacity * wx > 0.0001. The products grow with each factor,
    // so columns that stay under that with the largest row weight leave every row as it is:
    // the blur's tails reach across the slide with weights far too small to count.
    float most = 0;
    // Rows at or under 0.0001 are skipped when painting, so they don't count toward the largest
    // weight here either.
    for (const float wy : rows.pixels())
        if (wy > 0.0001f) most = std::max(most, wy * opacity);
    // With `most` at 0.5, columns weighing less than about 0.0002 are trimmed from both ends. If
    // none counts, the run ends up empty and darken() returns at once.
    std::size_t first = 0, last = wx.size();
    while (first < last && !(most * wx[first] > 0.0001f)) ++first;
    while (last > first && !(most * wx[last - 1] > 0.0001f)) --last;
    raster::par_rows(img.pixels(), img.width(), [&](std::size_t y, std::span<Rgba8> row) {
        const float wy = rows.pixels()[y];
        if (!(wy > 0.0001f)) return;
        const float a = wy * opacity;
        // A channel at a time over the run, which the compiler vectorises; a weight of 1
        // leaves a pixel as it is, alpha included.
        const auto darken = [&](std::size_t from, std::size_t to) {
            if (from >= to) return;
            const std::size_t n = to - from;
            std::vector<float> keep(n);
            for (std::size_t i = 0; i < n; ++i) {
                // The share of darkness at this pixel: at 0.5 a channel of 200 drops to 100. The
                // threshold has to match the one used to trim the columns, or the trimming would
                // change the picture.
                const float e = a * wx[from + i];
                keep[i] = e > 0.0001f ? 1 - e : 1.0f;
            }
            Rgba8* p = row.data() + from;
            std::vector<std::uint8_t> out(n);
            const auto channel = [&](auto get) {
                for (std::size_t i = 0; i < n; ++i) out[i] = to_byte(static_cast<float>(get(p[i])) * keep[i]);
            };
            channel([](const Rgba8& q) { return q.r; });
            for (std::size_t i = 0; i < n; ++i) p[i].r = out[i];
            channel([](const Rgba8& q) { return q.g; });
            for (std::size_t i = 0; i < n; ++i) p[i].g = out[i];
            channel([](const Rgba8& q) { return q.b; });
            for (std::size_t i = 0; i < n; ++i) {
                p[i].b = out[i];
                if (keep[i] != 1.0f) p[i].a = 255;
            }
        };
        // Rows that miss `hidden` are darkened along the whole run; an empty `hidden` is caught
        // here as well.
        if (y < hidden.y0 || y >= hidden.y1 || hidden.x0 >= hidden.x1) {
            darken(first, last);
            return;
        }
        // The run is split around the hidden columns: a run of 90..210 with 100..200 hidden leaves
        // 90..100 and 200..210. A side with nothing left comes out reversed or empty, which
        // darken() rejects.
        darken(first, std::min(last, hidden.x0));
        darken(std::max(first, hidden.x1), last);
    });
}

// Values stay on the 0..255 scale, so to_bytes() only has to round them.
raster::RgbaImage to_floats(const Rgba8Image& img) {
    return img.map([](const Rgba8& p) {
        return raster::Rgba{static_cast<float>(p.r), static_cast<float>(p.g), static_cast<float>(p.b),
                            static_cast<float>(p.a)};
    });
}

// The resampling filters have negative lobes and can overshoot near sharp edges; to_byte() clamps
// what falls outside 0..255.
Rgba8Image to_bytes(const raster::RgbaImage& img) {
    return img.map([](const raster::Rgba& p) { return Rgba8{to_byte(p.r), to_byte(p.g), to_byte(p.b), to_byte(p.a)}; });
}

}  // namespace

// Both sides shrink by one factor when the longer exceeds MAX_SLIDE_SIDE, so at twice the limit
// each side halves. A side never drops below 1, even when given as 0. A size returned from here
// passes through again unchanged, which lets compose_steps() hand its own result to layout().
Size slide_size(std::uint64_t width, std::uint64_t height) {
    std::uint64_t w = std::max<std::uint64_t>(width, 1), h = std::max<std::uint64_t>(height, 1);
    const std::uint64_t longer = std::max(w, h);
    if (longer > MAX_SLIDE_SIDE) {
        const double f = static_cast<double>(MAX_SLIDE_SIDE) / static_cast<double>(longer);
        const auto cut = [&](std::uint64_t v) {
            return static_cast<std::uint64_t>(
                std::clamp(std::round(static_cast<double>(v) * f), 1.0, static_cast<double>(MAX_SLIDE_SIDE)));
        };
        w = cut(w);
        h = cut(h);
    }
    return {w, h};
}

// Each rectangle is derived from the one before: cell, placed, photo, frame, shadow. Settings are
// sanitised here, so callers may pass raw ones.
Layout layout(const SlideSettings& in, std::uint64_t width, std::uint64_t height, double aspect) {
    const SlideSettings s = in.sanitized();
    const Size size = slide_size(width, height);
    const double W = static_cast<double>(size.width), H = static_cast<double>(size.height);
    // Margins, border and shadow are fractions of the shorter side, so a slide keeps its look at
    // any size.
    const double u = std::min(W, H);

    const auto margins = [&](double a, double b, double side) {
        double m0 = std::round(a * u), m1 = std::round(b * u);
        // At least one pixel must remain between the margins. On a side of 100, two margins of 60
        // exceed 99, so both scale by 99 / 120 and are cut to 49; rounding down keeps the sum
        // within the limit.
        if (m0 + m1 > side - 1) {
            const double f = std::max(side - 1, 0.0) / std::max(m0 + m1, 1e-9);
            m0 = std::floor(m0 * f);
            m1 = std::floor(m1 * f);
        }
        return std::pair{m0, m1};
    };
    const auto [ml, mr] = margins(s.margin_left, s.margin_right, W);
    const auto [mt, mb] = margins(s.margin_top, s.margin_bottom, H);

    Layout L;
    L.slide = {0, 0, W, H};
    L.cell = {ml, mt, W - mr, H - mb};
    const double aw = std::max(W - mr - ml, 1.0), ah = std::max(H - mb - mt, 1.0);
    const double K = aw / ah;
    // An unusable aspect is replaced by the cell's own, which makes the photo fill the cell.
    // compose_steps() relies on this when it passes NaN for an empty photo.
    const double A = std::isfinite(aspect) && aspect > 0.001 && aspect < 1000 ? aspect : K;

    double pw = 0, ph = 0;
    // Fitting lets the tighter side decide, and zoom_to_fill swaps the choice. In a cell of 1600 ×
    // 900 a photo of aspect 1.5 fits at 1350 × 900 and fills at 1600 × 1067.
    if ((A > K) != s.zoom_to_fill) {
        pw = aw;
        ph = aw / A;
    } else {
        pw = ah * A;
        ph = ah;
    }
    // The size is rounded before it is centred, so the placed rectangle has whole sides of at
    // least one pixel and a photo already at that size needs no resampling.
    pw = std::max(std::round(pw), 1.0);
    ph = std::max(std::round(ph), 1.0);
    const double px = std::round(ml + (aw - pw) * 0.5), py = std::round(mt + (ah - ph) * 0.5);
    L.placed = {px, py, px + pw, py + ph};

    // The placed rectangle cut to the cell. With zoom_to_fill it can overhang the margins, and the
    // outer max keeps a far edge from passing its near one.
    L.photo.x0 = std::max(px, ml);
    L.photo.y0 = std::max(py, mt);
    L.photo.x1 = std::max(std::min(px + pw, W - mr), L.photo.x0);
    L.photo.y1 = std::max(std::min(py + ph, H - mb), L.photo.y0);

    double border = 0;
    // A border that is switched on never rounds away: 0.001 of a shorter side of 400 is 0.4
    // pixels, which becomes 1.
    if (s.stroke_border && s.stroke_width > 0) border = std::max(std::round(s.stroke_width * u), 1.0);
    // The frame stops at the slide's edge, so a border is thinner there or missing. When the photo
    // fills the slide, frame and photo are equal and compose_steps() draws no border.
    L.frame.x0 = std::max(L.photo.x0 - border, 0.0);
    L.frame.y0 = std::max(L.photo.y0 - border, 0.0);
    L.frame.x1 = std::max(std::min(L.photo.x1 + border, W), L.frame.x0);
    L.frame.y1 = std::max(std::min(L.photo.y1 + border, H), L.frame.y0);

    // The shadow is the frame moved along its angle, and it is not cut to the slide. The blur's
    // sigma is half the radius: a radius of 0.02 on a shorter side of 1000 is 20 pixels and a
    // sigma of 10.
    if (s.cast_shadow && s.shadow_opacity > 0) {
        const double d = s.shadow_offset * u;
        const double a = s.shadow_angle * DEGREE;
        const double ox = d * std::cos(a), oy = -d * std::sin(a);
        L.shadow = Shadow{{L.frame.x0 + ox, L.frame.y0 + oy, L.frame.x1 + ox, L.frame.y1 + oy}, s.shadow_radius * u * 0.5};
    }
    return L;
}

// The size the photo is placed at before the cell cuts it, with its longer side held to four times
// the slide's. Filling a 1000 × 1000 slide without margins, a photo of aspect 10 would be 10000 ×
// 1000 and is returned as 4000 × 400.
Size photo_size(const SlideSettings& s, std::uint64_t width, std::uint64_t height, double aspect) {
    const Layout L = layout(s, width, height, aspect);
    const double pw = std::max(L.placed.width(), 1.0), ph = std::max(L.placed.height(), 1.0);
    const double e = std::min(4 * std::max(L.slide.x1, L.slide.y1) / std::max(pw, ph), 1.0);
    return {static_cast<std::uint64_t>(std::max(std::round(pw * e), 1.0)),
            static_cast<std::uint64_t>(std::max(std::round(ph * e), 1.0))};
}

namespace {

// A source cut and scaled to the slide pixels it covers.
struct Prepared {
    PixelBox box;
    std::optional<Rgba8Image> owned;  // when cut or scaled
    // Points at the caller's image, which must outlive this whenever `owned` is empty. src()
    // chooses on each call, so moving a Prepared leaves no pointer into the old one.
    const Rgba8Image* source = nullptr;
    bool opaque = false;
    const Rgba8Image& src() const { return owned ? *owned : *source; }
};

// On a slide of W × H pixels.
std::optional<Prepared> prepare(std::size_t W, std::size_t H, const Rgba8Image& source, const Rect& dest,
                                const Rect& clip) {
    if (source.width() == 0 || source.height() == 0 || source.pixel_count() != source.width() * source.height())
        return std::nullopt;
    // The destination is cut to the clip and then to the slide; whatever leaves no whole pixel
    // yields none. The negated width and height tests turn away NaN as well.
    const double left = std::max(dest.x0, clip.x0), top = std::max(dest.y0, clip.y0);
    const std::size_t x0 = bound(left, W, 0), y0 = bound(top, H, 0);
    const std::size_t x1 = std::max(bound(std::max(std::min(dest.x1, clip.x1), left), W, x0), x0);
    const std::size_t y1 = std::max(bound(std::max(std::min(dest.y1, clip.y1), top), H, y0), y0);
    if (y0 >= y1 || x0 == x1 || !(dest.width() > 0) || !(dest.height() > 0)) return std::nullopt;

    const double sw = static_cast<double>(source.width()), sh = static_cast<double>(source.height());
    const double sx = sw / dest.width(), sy = sh / dest.height();
    // Maps slide pixels back to the source, widened to whole pixels and never empty. At a scale of
    // 2, slide columns 100..200 read source columns 200..400; at 0.1, columns 3..5 map to 0.3..0.5
    // and read the single column 0.
    const auto region = [](double from, double to, double scale, double origin, double limit) {
        double a = std::floor(std::clamp((from - origin) * scale, 0.0, limit));
        double b = std::ceil(std::clamp((to - origin) * scale, 0.0, limit));
        a = std::min(a, limit - 1);
        b = std::max(b, a + 1);
        return std::pair{static_cast<std::size_t>(a), static_cast<std::size_t>(b)};
    };
    const auto [rx0, rx1] = region(static_cast<double>(x0), static_cast<double>(x1), sx, dest.x0, sw);
    const auto [ry0, ry1] = region(static_cast<double>(y0), static_cast<double>(y1), sy, dest.y0, sh);
    const std::size_t tw = x1 - x0, th = y1 - y0;

    Prepared out{{x0, y0, x1, y1}, std::nullopt, &source, false};
    const bool whole = rx0 == 0 && ry0 == 0 && rx1 == source.width() && ry1 == source.height();
    // Cut before scaling, so a photo zoomed far past its cell costs only the part that shows. An
    // uncut source is used in place, without a copy.
    if (!whole) out.owned = source.crop(rx0, ry0, rx1 - rx0, ry1 - ry0);
    const Rgba8Image& part = out.src();
    if (part.width() != tw || part.height() != th) {
        // The filter is chosen by width alone. The scaled image is complete before the assignment
        // replaces the one `part` may refer to.
        const auto filter = tw < part.width() ? raster::ResampleFilter::Lanczos3 : raster::ResampleFilter::Mitchell;
        out.owned = to_bytes(raster::resize(to_floats(part), tw, th, filter));
    }
    // Every alpha and-ed together, without a branch a pixel: the compiler vectorises it.
    std::uint8_t alpha = 255;
    for (const Rgba8& p : out.src().pixels()) alpha &= p.a;
    // Judged after scaling. A single alpha below 255 sends the image down the per-pixel path and
    // stops compose_steps() from leaving out what lies beneath it.
    out.opaque = alpha == 255;
    return out;
}

void paint(Rgba8Image& slide, const Prepared& prepared, float opacity) {
    if (!(opacity > 0)) return;
    const Rgba8Image& src = prepared.src();
    const bool opaque = prepared.opaque;
    const auto [x0, y0, x1, y1] = prepared.box;
    const std::size_t tw = x1 - x0;
    // An opaque source blends every channel with one weight: a table of (source, slide) gives
    // the same bytes as the per-pixel formula, and weight 1 is a copy.
    std::vector<std::uint8_t> table;
    if (opaque && opacity != 1.0f) {
        // Written like the per-pixel formula with an alpha of 255, so both round alike. The index
        // is source * 256 + slide: at opacity 0.5, source 200 over slide 100 reads entry 51300,
        // which holds 150.
        const float a = opacity * 255.0f / 255.0f;
        table.resize(256 * 256);
        for (int sv = 0; sv < 256; ++sv)
            for (int dv = 0; dv < 256; ++dv)
                table[static_cast<std::size_t>(sv * 256 + dv)] =
                    to_byte(a * (static_cast<float>(sv) - static_cast<float>(dv)) + static_cast<float>(dv));
    }
    raster::par_rows(slide.pixels(), slide.width(), [&](std::size_t y, std::span<Rgba8> row) {
        if (y < y0 || y >= y1) return;
        const std::span<const Rgba8> from = src.row(y - y0);
        Rgba8* to = row.data() + x0;
        if (opaque && opacity == 1.0f) {
            std::copy(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(tw), to);
            return;
        }
        if (opaque) {
            const std::uint8_t* t = table.data();
            for (std::size_t i = 0; i < tw; ++i) {
                const Rgba8 s = from[i];
                Rgba8& d = to[i];
                d = {t[s.r * 256 + d.r], t[s.g * 256 + d.g], t[s.b * 256 + d.b], 255};
            }
            return;
        }
        for (std::size_t i = 0; i < tw; ++i) {
            const Rgba8 s = from[i];
            Rgba8& d = to[i];
            // The source's own alpha scales the opacity. The slide counts as opaque, so the
            // result's alpha is 255.
            const float a = opacity * static_cast<float>(s.a) / 255.0f;
            d = {to_byte(a * (static_cast<float>(s.r) - d.r) + d.r), to_byte(a * (static_cast<float>(s.g) - d.g) + d.g),
                 to_byte(a * (static_cast<float>(s.b) - d.b) + d.b), 255};
        }
    });
}

// `step` is null where the caller has none: only then may the backdrop leave out what is
// painted over opaquely after it, as nothing else reads those pixels first.
Composed compose_steps(const Rgba8Image& photo, const Rgba8Image* background, const SlideSettings& in,
                       std::uint64_t width, std::uint64_t height, const Step* step) {
    const SlideSettings s = in.sanitized();
    const Size size = slide_size(width, height);
    const bool valid = photo.width() != 0 && photo.height() != 0 && photo.pixel_count() == photo.width() * photo.height();
    // Without a usable photo the layout still stands, so the border and shadow are drawn as for a
    // photo filling its cell.
    const double aspect = valid ? static_cast<double>(photo.width()) / static_cast<double>(photo.height())
                                : std::numeric_limits<double>::quiet_NaN();
    const Layout L = layout(s, size.width, size.height, aspect);
    const bool with_background = background && s.background_image && s.background_opacity > 0 &&
                                 background->width() != 0 && background->height() != 0;
    const bool washed = s.color_wash && s.wash_opacity > 0;
    const bool bordered = L.frame != L.photo;

    std::optional<Prepared> placed;
    if (valid) placed = prepare(size.width, size.height, photo, L.placed, L.cell);
    // A translucent photo covers nothing for this purpose: the layers beneath it show through and
    // must be painted in full.
    const PixelBox covered = placed && placed->opaque ? placed->box : PixelBox{};
    const PixelBox frame = bordered ? pixels_of(size.width, size.height, L.frame) : PixelBox{};

    // What the border and the photo paint over opaquely.
    const PixelBox hidden = bordered ? frame : covered;
    PixelBox skipped;
    // The background and the wash blend with the pixels already there, so either one needs the
    // full backdrop. The shadow needs no test, since shadow() leaves `hidden` alone too.
    if (!step && !with_background && !washed) skipped = hidden;
    Composed out{backdrop(size, s.backdrop_color, skipped), L};
    Rgba8Image& img = out.image;

    if (with_background) {
        // The background reuses the photo's layout with no margins and zoom_to_fill, so it covers
        // the slide and its overhang is cut evenly on both sides.
        SlideSettings cover = s;
        cover.margin_left = cover.margin_right = cover.margin_top = cover.margin_bottom = 0;
        cover.zoom_to_fill = true;
        const Layout B = layout(cover, size.width, size.height,
                                static_cast<double>(background->width()) / static_cast<double>(background->height()));
        draw_image(img, *background, B.placed, B.slide, static_cast<float>(s.background_opacity));
    }
    if (washed) wash(img, s);
    // What the step draws lies above the wash but under the shadow, border and photo.
    if (step) (*step)(img, L);
    if (L.shadow) shadow(img, *L.shadow, s.shadow_opacity, hidden);
    // `covered` is empty for a translucent photo, so the border's colour then fills the whole
    // frame and shows through it.
    if (bordered) fill(img, frame, s.stroke_color, covered);
    if (placed) paint(img, *placed, 1.0f);
    return out;
}

}  // namespace

void draw_image(Rgba8Image& slide, const Rgba8Image& source, const Rect& dest, const Rect& clip, float opacity) {
    // Tested before prepare(), so an invisible image is never scaled.
    if (!(opacity > 0)) return;
    if (const auto prepared = prepare(slide.width(), slide.height(), source, dest, clip)) paint(slide, *prepared, opacity);
}

Composed compose_with(const Rgba8Image& photo, const Rgba8Image* background, const SlideSettings& s,
                      std::uint64_t width, std::uint64_t height, Step step) {
    // The address of the parameter is enough, as the step is used only during this call.
    return compose_steps(photo, background, s, width, height, &step);
}

Rgba8Image compose(const Rgba8Image& photo, const Rgba8Image* background, const SlideSettings& s, std::uint64_t width,
                   std::uint64_t height) {
    return compose_steps(photo, background, s, width, height, nullptr).image;
}

}  // namespace zorva::slideshow::compose
