/*
 * Evaluates the visible masks of a render into one buffer of planes, one plane of w * h floats per
 * mask, with the chroma plane behind them when there is one. Each component is drawn into a plane
 * by the "shape" kernel, or by the CPU where the device path does not cover it, then folded into
 * its mask's plane by "combine"; "finalize" applies the mask's inversion and amount. Components
 * drawn on the device mostly share one scratch plane, so each must be combined before the next is
 * drawn. Brush strokes reach the kernel as a float table of headers, dab centres and optional tile
 * grids. CPU work uses host copies of the image and log luminance, read back once and kept in
 * Host.
 */
#include "zorva/gpu/render/masks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>
#include <variant>

#include "zorva/gpu/passes.h"
#include "zorva/pipeline/masks/evaluate.h"
#include "zorva/pipeline/masks/shapes.h"
#include "zorva/pipeline/plan.h"

namespace zorva::gpu::render {

namespace {

using namespace develop::settings;
using ctx::Buf;
using passes::word;
using pipeline::masks::BrushDabs;

// These numbers go to the kernels as raw parameter words, so the kernels must agree on them.
constexpr std::uint32_t KIND_LINEAR = 0, KIND_RADIAL = 1, KIND_LUMINANCE = 2, KIND_COLOR = 3, KIND_BRUSH = 4;
constexpr std::uint32_t OP_COPY = 0, OP_ADD = 1, OP_SUBTRACT = 2, OP_INTERSECT = 3;
constexpr float EDGE_EPS = 0.02f;

std::uint32_t f32w(double v) { return word(static_cast<float>(v)); }

// One render's mask evaluation: its sizes, buffers and the component plane every
// device-drawn component shares.
struct Run {
    // The references are borrowed from the caller of masks(), so a Run must not outlive that call.
    passes::Cx& cx;
    const Buf& image;
    const Buf& log_l;
    const pipeline::Plan& plan;
    Host& host;
    std::uint32_t w, h;
    std::size_t n;
    float ev;
    // The output-to-long-edge map as f32 bits, set once by masks() before anything is drawn, since
    // block() copies it into each parameter block.
    std::array<std::uint32_t, 6> affine{};
    // Scratch plane that the next device-drawn component overwrites; its content counts only until
    // combine() has read it.
    Buf comp;

    std::vector<std::uint32_t> block(std::uint32_t kind, bool invert) const {
        // Ten words open each block: size, kind, inversion flag and the six affine words. Values
        // specific to a kind follow from index 10, in the order draw() and brush() append them.
        std::vector<std::uint32_t> p = {w, h, kind, invert ? 1u : 0u};
        p.insert(p.end(), affine.begin(), affine.end());
        return p;
    }

    void shape(std::span<const std::uint32_t> p, std::span<const float> aux, const Buf& into) {
        // Declared outside the condition so that the uploaded table is still alive when the run
        // below binds it. An empty table binds a null slot instead.
        std::optional<Buf> table;
        if (!aux.empty()) table = cx.gpu().upload(aux);
        const std::array<std::uint32_t, 3> groups = {std::max<std::uint32_t>(1, (w + 15) / 16),
                                                     std::max<std::uint32_t>(1, (h + 15) / 16), 1};
        cx.run("shape", p, {&image, &log_l, table ? &*table : nullptr, &into, nullptr}, groups);
    }

    void combine(const Buf& c, const Buf& planes, std::uint32_t plane, std::uint32_t op) {
        // The plane index picks the mask's stretch of n floats in `planes`; `c` is a single plane.
        const std::uint32_t p[] = {static_cast<std::uint32_t>(n), 0, plane, op};
        cx.run("combine", p, {nullptr, nullptr, nullptr, &c, &planes}, passes::map_groups(n));
    }

    void finalize(const Buf& planes, std::uint32_t plane, bool invert, float amount) {
        const std::uint32_t p[] = {static_cast<std::uint32_t>(n), 0, plane, invert ? 1u : 0u, word(amount)};
        cx.run("finalize", p, {nullptr, nullptr, nullptr, nullptr, &planes}, passes::map_groups(n));
    }

    // The host copies, read back once per render.
    void ensure_host() { fill_host(cx, image, log_l, w, h, host); }

    // A component drawn by the pipeline's shape renderer, inverted here once.
    Buf on_cpu(const MaskComponent& c) {
        ensure_host();
        // shape_alpha is given the shape without the component's flag, which is why the inversion
        // follows here.
        raster::Plane a = pipeline::masks::shape_alpha(c.shape, plan.frame, w, h, *host.image, *host.log_l,
                                                       plan.mattes.get(), ev);
        if (c.invert)
            for (float& v : a.pixels()) v = 1.0f - v;
        return cx.gpu().upload(std::span<const float>(a.pixels().data(), a.pixels().size()));
    }

    // Turns a point given as fractions of the frame into units of its longer side, so both axes
    // have one scale. In a 6000 by 4000 frame, (0.5, 0.5) becomes (0.5, 0.333).
    geom::Point long_edge(const geom::Point& p) const {
        const double L = std::max(plan.frame.ow, plan.frame.oh);
        return {p.x * plan.frame.ow / L, p.y * plan.frame.oh / L};
    }

    // The component's plane: `comp`, or a plane of its own (CPU-drawn, refined brushes).
    std::optional<Buf> draw(const MaskComponent& c) {
        // An empty result tells the caller that the plane is in `comp`. The component's inversion
        // travels in the block here, while brush() and on_cpu() may apply it themselves, so the
        // caller must not invert again.
        return std::visit(
            [&]<class S>(const S& s) -> std::optional<Buf> {
                if constexpr (std::is_same_v<S, LinearShape>) {
                    auto p = block(KIND_LINEAR, c.invert);
                    const geom::Point a = long_edge(s.start), e = long_edge(s.end);
                    // The direction is sent with its squared length, which is held at or above a
                    // minimum in case start and end coincide.
                    const double dx = e.x - a.x, dy = e.y - a.y;
                    p.insert(p.end(), {f32w(a.x), f32w(a.y), f32w(dx), f32w(dy),
                                       f32w(std::fmax(dx * dx + dy * dy, LinearShape::MIN_LENGTH_SQUARED))});
                    shape(p, {}, comp);
                    return std::nullopt;
                } else if constexpr (std::is_same_v<S, RadialShape>) {
                    auto p = block(KIND_RADIAL, c.invert);
                    const geom::Point m = long_edge(s.center);
                    // Degrees become radians with the sign turned: an angle of 90 sends cosine 0
                    // and sine -1.
                    const double theta = -s.angle * std::numbers::pi / 180.0;
                    // The shape's own invert flag is sent last, apart from the component's flag in
                    // the header, so both can be set at once. Feather is a percentage, clamped
                    // after scaling: 50 sends 0.5 and 150 sends 1.
                    p.insert(p.end(), {f32w(m.x), f32w(m.y), f32w(std::cos(theta)), f32w(std::sin(theta)),
                                       f32w(std::fmax(s.rx, RadialShape::MIN_RADIUS)),
                                       f32w(std::fmax(s.ry, RadialShape::MIN_RADIUS)),
                                       word(std::clamp(static_cast<float>(s.feather / 100.0), 0.0f, 1.0f)),
                                       s.invert ? 1u : 0u});
                    shape(p, {}, comp);
                    return std::nullopt;
                } else if constexpr (std::is_same_v<S, LuminanceRangeShape>) {
                    auto p = block(KIND_LUMINANCE, c.invert);
                    // Both feathers are held at or above a minimum, so a feather of zero is never
                    // sent.
                    p.insert(p.end(), {f32w(s.lo), f32w(s.hi),
                                       f32w(std::fmax(s.lo_feather, LuminanceRangeShape::MIN_FEATHER)),
                                       f32w(std::fmax(s.hi_feather, LuminanceRangeShape::MIN_FEATHER)), word(ev)});
                    shape(p, {}, comp);
                    return std::nullopt;
                } else if constexpr (std::is_same_v<S, ColorRangeShape>) {
                    auto p = block(KIND_COLOR, c.invert);
                    // Exposure is sent as a linear factor here, not in stops as for the luminance
                    // range: 1 stop sends 2.0. The sample count tells the kernel how many triples
                    // the table holds; with no samples it is 0 and no table is bound.
                    p.insert(p.end(), {word(pipeline::masks::color_range_tolerance(s.refine)), word(std::exp2(ev)),
                                       static_cast<std::uint32_t>(s.samples.size())});
                    std::vector<float> aux;
                    for (const auto& q : s.samples)
                        aux.insert(aux.end(), {static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2])});
                    shape(p, aux, comp);
                    return std::nullopt;
                } else if constexpr (std::is_same_v<S, BrushShape>) {
                    return brush(c, s);
                } else {
                    return on_cpu(c);
                }
            },
            c.shape.value);
    }

    std::optional<Buf> brush(const MaskComponent& c, const BrushShape& s) {
        // All strokes are turned into dabs first, because the choice between the three ways of
        // drawing depends on the whole component.
        std::vector<BrushDabs> strokes;
        std::size_t dabs = 0;
        bool pressures = false, edge_aware = false;
        for (const BrushStroke& stroke : s.strokes) {
            strokes.push_back(pipeline::masks::brush_dabs(stroke, plan.frame, w, h));
            dabs += strokes.back().dabs.size();
            pressures = pressures || !strokes.back().pressures.empty();
            edge_aware = edge_aware || strokes.back().auto_mask;
        }
        // The table built by brush_aux holds a centre per dab and no pressure, so strokes with
        // pressures go to the CPU, as do components with too many dabs.
        if (dabs > MAX_DEVICE_DABS || pressures) return on_cpu(c);
        // Without edge-aware strokes one dispatch draws the lot, and the erase flags in the table
        // (the `true` below) let the kernel take strokes away itself.
        if (!edge_aware) {
            auto p = block(KIND_BRUSH, c.invert);
            p.push_back(static_cast<std::uint32_t>(strokes.size()));
            shape(p, brush_aux(strokes, true), comp);
            return std::nullopt;
        }
        // Stroke by stroke, each edge-aware one pulled onto the edges of the log luminance.
        Buf plane = cx.zeroed(n);
        // Inversion is left out of the block because it belongs to the finished component, not to
        // a single stroke; finalize() does it after the loop. The one word added is the stroke
        // count.
        auto p = block(KIND_BRUSH, false);
        p.push_back(1);
        for (const BrushDabs& d : strokes) {
            Buf scratch = cx.gpu().buffer(n);
            // The stroke is drawn without its erase flag, since combine() below does the
            // subtracting; with both, the erasure would be handled twice.
            shape(p, brush_aux(std::span<const BrushDabs>(&d, 1), false), scratch);
            // The filter's width follows the brush, a quarter of the radius but at least one
            // pixel: radius 20 gives 5, radius 2 gives 1. Filtering comes before combining so that
            // one stroke's edges do not affect another's.
            if (d.auto_mask) scratch = refined(scratch, static_cast<float>(std::fmax(d.radius * 0.25, 1.0)));
            combine(scratch, plane, 0, d.erase ? OP_SUBTRACT : OP_ADD);
        }
        // An amount of 1 leaves the strength alone, as the mask's own amount is applied later, on
        // the mask's plane.
        if (c.invert) finalize(plane, 0, true, 1.0f);
        return plane;
    }

    // The cross guided filter of a stroke's plane, never below the stroke itself.
    Buf refined(const Buf& stroke, float sigma) {
        // One kernel runs twice, its single word 0 or 1 choosing which two channels it writes.
        const std::uint32_t pairs[] = {0}, products[] = {1}, eps[] = {word(EDGE_EPS)};
        Buf a = cx.gpu().buffer(2 * n), b = cx.gpu().buffer(2 * n);
        passes::map(cx, "xguided_pre", n, pairs, &log_l, &stroke, nullptr, a);
        passes::map(cx, "xguided_pre", n, products, &log_l, &stroke, nullptr, b);
        // The averages of a guided filter: both channel pairs are blurred before the coefficients
        // are derived from them, and the coefficients are blurred again before use. Each step
        // reads the one before, so the order is fixed.
        const Buf ma = passes::gaussian(cx, a, w, h, 2, sigma), mb = passes::gaussian(cx, b, w, h, 2, sigma);
        Buf k = cx.gpu().buffer(2 * n);
        passes::map(cx, "xguided_ab", n, eps, &ma, &mb, nullptr, k);
        const Buf mk = passes::gaussian(cx, k, w, h, 2, sigma);
        Buf out = cx.gpu().buffer(n);
        // The unfiltered stroke is bound as well, because the result is kept from falling below
        // it.
        passes::map(cx, "xguided_apply", n, {}, &log_l, &mk, &stroke, out);
        return out;
    }
};

}  // namespace

namespace {

// A dab centre in f32 that stays in the pixel its f64 value lies in: an edge-aware stroke
// compares every pixel with the one under each centre, and a centre just below a pixel edge
// would otherwise round onto the next pixel.
float centre(double v) {
    // For example, 9.99999999 rounds to 10.0 in f32, which lies in pixel 10; stepping down one
    // float gives about 9.999999, back in pixel 9.
    const float f = static_cast<float>(v);
    return std::floor(f) > std::floor(v) ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}

// Strokes of fewer dabs loop over all of them: a grid would cost more than it saves.
constexpr std::size_t TILED_DABS = 32;
// Tiles of one stroke's grid at most: the side doubles from a workgroup's 16 pixels until
// they fit.
constexpr double MOST_TILES = 4096;
// Table indices and pixel coordinates held as floats stay exact below 2^24.
constexpr std::size_t MAX_TABLE_INDEX = std::size_t{1} << 24;

// Bounds of a stroke in pixels: its dab centres widened by the radius. A stroke without dabs keeps
// an inverted, infinite box.
struct Box {
    float x0, y0, x1, y1;
};

// Appends the stroke's tile grid: side, first column and row, columns and rows, then per tile
// (row by row) the range [first, end) of the dabs that may reach one of its pixels. A dab
// outside a tile's range lies farther than its radius from every pixel there (with a pixel
// to spare for the kernel's f32 distances), so the kernel, which skips such a dab, lays the
// same dabs in the same order as over the whole list. False, with nothing appended, for a
// stroke drawn without a grid.
bool push_tiles(std::vector<float>& out, const BrushDabs& s, const Box& box) {
    if (s.dabs.size() < TILED_DABS) return false;
    // The box grows by a pixel on each side and is cut at 0, as no pixel has a negative
    // coordinate.
    const double lo_x = std::max(0.0, std::floor(double(box.x0) - 1)), lo_y = std::max(0.0, std::floor(double(box.y0) - 1));
    const double hi_x = std::floor(double(box.x1) + 1), hi_y = std::floor(double(box.y1) + 1);
    constexpr double MOST_PIXEL = double(MAX_TABLE_INDEX);
    // Written as a negated test so that a NaN is refused too. It also turns away boxes that end
    // before the image begins, infinite ones, and coordinates too large to be exact as floats.
    if (!(hi_x >= lo_x && hi_y >= lo_y && hi_x < MOST_PIXEL && hi_y < MOST_PIXEL)) return false;
    // Take a box from 100 to 2100 on both axes: side 16 gives 126 by 126 tiles, which is too many,
    // and side 32 gives 63 by 63, or 3969, which fits.
    double side = 16;
    const auto span = [&](double lo, double hi) { return std::floor(hi / side) - std::floor(lo / side) + 1; };
    while (span(lo_x, hi_x) * span(lo_y, hi_y) > MOST_TILES) side *= 2;
    const double col0 = std::floor(lo_x / side), row0 = std::floor(lo_y / side);
    const auto cols = static_cast<std::size_t>(span(lo_x, hi_x)), rows = static_cast<std::size_t>(span(lo_y, hi_y));
    const auto count = static_cast<std::uint32_t>(s.dabs.size());
    // Starting values for an empty range: `first` can only come down and `end` only go up, so an
    // `end` still at 0 marks a tile no dab reached.
    std::vector<std::uint32_t> first(cols * rows, count), end(cols * rows, 0);
    // Rounded to f32 first, as in the stroke's header, so the ranges are worked out from the
    // radius the kernel gets.
    const double r = static_cast<float>(s.radius);
    for (std::uint32_t k = 0; k < count; ++k) {
        const double cx = centre(s.dabs[k].x), cy = centre(s.dabs[k].y);
        // The default is the whole grid, kept for a dab whose centre or radius is not finite, so
        // that such a dab is never left out.
        double c_lo = 0, c_hi = double(cols) - 1, r_lo = 0, r_hi = double(rows) - 1;
        if (std::isfinite(cx) && std::isfinite(cy) && std::isfinite(r)) {
            // The pixels x whose centre x + 0.5 lies within the radius and the margin of cx.
            const double margin = 1 + 1e-5 * (std::abs(cx) + std::abs(cy) + r);
            // Gives the tiles from the first to the last pixel in reach, in absolute tile numbers.
            // With centres at 100, radius 20 and side 16, the margin is 1.0022, the pixels run
            // from 79 to 120 and the tiles from 4 to 7.
            const auto tiles = [&](double c, double last) {
                const double a = std::floor(std::ceil(c - r - margin - 0.5) / side);
                const double b = std::floor(std::floor(c + r + margin - 0.5) / side);
                return std::pair{std::max(a, 0.0), std::min(b, last)};
            };
            std::tie(c_lo, c_hi) = tiles(cx, col0 + c_hi);
            std::tie(r_lo, r_hi) = tiles(cy, row0 + r_hi);
            // From absolute tile numbers to positions within the grid. A dab that misses the grid
            // ends with its upper limit below its lower one, and the loops below do nothing.
            c_lo -= col0, c_hi -= col0, r_lo -= row0, r_hi -= row0;
            c_lo = std::max(c_lo, 0.0), r_lo = std::max(r_lo, 0.0);
        }
        for (double row = r_lo; row <= r_hi; ++row)
            for (double col = c_lo; col <= c_hi; ++col) {
                const std::size_t t = static_cast<std::size_t>(row) * cols + static_cast<std::size_t>(col);
                // Dabs come in rising order, so the last write to `end` stands. Dabs 3 and 9 give
                // the range [3, 10), which may hold dabs between them that miss the tile.
                first[t] = std::min(first[t], k);
                end[t] = k + 1;
            }
    }
    out.insert(out.end(), {static_cast<float>(side), static_cast<float>(col0), static_cast<float>(row0),
                           static_cast<float>(cols), static_cast<float>(rows)});
    // A tile without dabs is written as 0, 0, an empty range, not with the starting value of
    // `first`.
    for (std::size_t t = 0; t < first.size(); ++t)
        out.insert(out.end(), {static_cast<float>(end[t] ? first[t] : 0), static_cast<float>(end[t])});
    return true;
}

}  // namespace

// Builds one table in three parts: a header per stroke, then the dab centres of all strokes, then
// the tile grids. Headers hold absolute positions in the table, so these are worked out before the
// parts are joined. With 13 words per header, strokes of 40 and 10 dabs put their centres at 26
// and 106 and the first grid at 126.
std::vector<float> brush_aux(std::span<const BrushDabs> strokes, bool erasing) {
    std::vector<float> out;
    std::size_t total = 0;
    for (const auto& s : strokes) total += s.dabs.size();
    out.reserve(STROKE_WORDS * strokes.size() + 2 * total);
    const std::size_t grids_at = STROKE_WORDS * strokes.size() + 2 * total;
    std::size_t at = STROKE_WORDS * strokes.size();
    std::vector<float> grids;
    constexpr float INF = std::numeric_limits<float>::infinity();
    for (const BrushDabs& s : strokes) {
        float x0 = INF, y0 = INF, x1 = -INF, y1 = -INF;
        for (const auto& d : s.dabs) {
            x0 = std::min(x0, static_cast<float>(d.x - s.radius));
            y0 = std::min(y0, static_cast<float>(d.y - s.radius));
            x1 = std::max(x1, static_cast<float>(d.x + s.radius));
            y1 = std::max(y1, static_cast<float>(d.y + s.radius));
        }
        const std::size_t grid = grids_at + grids.size();
        // Checked against the largest possible grid, 5 + 2 * 4096 values, before anything is
        // appended, so that positions inside it stay exact as floats.
        const bool tiled = grid + 5 + 2 * std::size_t(MOST_TILES) < MAX_TABLE_INDEX && push_tiles(grids, s, {x0, y0, x1, y1});
        // The number of values here must equal STROKE_WORDS, or `at` and `grids_at` point to the
        // wrong places. A grid position of 0 means no grid; a real one cannot be 0, because
        // headers come first.
        out.insert(out.end(), {static_cast<float>(at), static_cast<float>(s.dabs.size()), static_cast<float>(s.radius),
                               static_cast<float>(s.inner), s.flow, s.density, erasing && s.erase ? 1.0f : 0.0f, x0,
                               y0, x1, y1, s.auto_mask ? 1.0f : 0.0f, tiled ? static_cast<float>(grid) : 0.0f});
        at += 2 * s.dabs.size();
    }
    // Same stroke order as the headers, which is what `at` counted on. The centres go through
    // centre(), as in push_tiles, so grid and kernel work from the same values.
    for (const BrushDabs& s : strokes)
        for (const auto& d : s.dabs) out.insert(out.end(), {centre(d.x), centre(d.y)});
    out.insert(out.end(), grids.begin(), grids.end());
    return out;
}

raster::RgbImage read_image(passes::Cx& cx, const ctx::Buf& image, std::uint32_t w, std::uint32_t h) {
    const std::size_t n = std::size_t{w} * h;
    const auto px = cx.read<ctx::Rgb>(image, 3 * n);
    raster::PixelVec<raster::Rgb> v(n);
    for (std::size_t i = 0; i < n && i < px.size(); ++i) v[i] = {px[i][0], px[i][1], px[i][2]};
    return raster::RgbImage(w, h, std::move(v));
}

// Fills just the copies that are absent, so later calls read nothing back. A Host must therefore
// stay with the image and log luminance it was filled from.
void fill_host(passes::Cx& cx, const ctx::Buf& image, const ctx::Buf& log_l, std::uint32_t w, std::uint32_t h,
               Host& host) {
    const std::size_t n = std::size_t{w} * h;
    if (!host.image) host.image = std::make_shared<const raster::RgbImage>(read_image(cx, image, w, h));
    if (!host.log_l) {
        const auto l = cx.read<float>(log_l, n);
        host.log_l = std::make_shared<const raster::Plane>(w, h, raster::PixelVec<float>(l.begin(), l.end()));
    }
}

MaskPlanes masks(passes::Cx& cx, const ctx::Buf& image, const ctx::Buf& log_l, const ctx::Buf* chroma,
                 const pipeline::Plan& plan, Host& host) {
    const DevelopSettings& s = *plan.settings;
    // Points into the plan's settings. A hidden mask or one without components gets neither a
    // plane nor terms, so plane numbers count the shown masks, not their places in the settings.
    std::vector<const Mask*> shown;
    for (const Mask& m : s.masks)
        if (m.visible && !m.components.empty()) shown.push_back(&m);
    MaskPlanes out;
    if (shown.empty()) return out;

    const auto w = static_cast<std::uint32_t>(plan.render_width), h = static_cast<std::uint32_t>(plan.render_height);
    const std::size_t n = std::size_t{w} * h;
    Run run{cx, image, log_l, plan, host, w, h, n, static_cast<float>(s.light.exposure), {}, cx.gpu().buffer(n)};
    const geom::Affine m = pipeline::masks::out_to_long_edge(plan.frame, w, h);
    run.affine = {f32w(m.a), f32w(m.b), f32w(m.c), f32w(m.d), f32w(m.e), f32w(m.f)};

    // Mask planes come first and the three chroma channels after them: with 2 masks and a million
    // pixels, chroma starts at 2,000,000 in a buffer of 5,000,000 floats.
    const std::size_t words = shown.size() * n + (chroma ? 3 * n : 0);
    Buf planes = cx.zeroed(words);
    if (chroma) cx.copy_into(*chroma, planes, shown.size() * n);

    for (std::size_t k = 0; k < shown.size(); ++k) {
        const Mask& mask = *shown[k];
        const auto plane = static_cast<std::uint32_t>(k);
        // Pushed for each shown mask before the paths part, so that terms[k] belongs to plane k.
        out.terms.push_back(pipeline::finish::mask_terms(mask.adjust));
        if (mask.refine > 0) {
            // The device has no edge refine: the CPU evaluates this mask whole.
            run.ensure_host();
            const raster::Plane a = pipeline::masks::evaluate_one(mask, plan.frame, w, h, *host.image, *host.log_l,
                                                                  plan.mattes.get(), run.ev);
            const Buf up = cx.gpu().upload(std::span<const float>(a.pixels().data(), a.pixels().size()));
            // Copied in as it is: evaluate_one was given the whole mask, so the `continue` skips
            // finalize().
            run.combine(up, planes, plane, OP_COPY);
            continue;
        }
        bool first = true;
        for (const MaskComponent& c : mask.components) {
            const std::optional<Buf> own = run.draw(c);
            std::uint32_t op = OP_ADD;
            // The first component replaces the plane's content, even when it is marked Subtract. A
            // first Intersect is kept as such and meets the zeroed plane.
            if (first) op = c.op == MaskOp::Intersect ? OP_INTERSECT : OP_COPY;
            else if (c.op == MaskOp::Subtract) op = OP_SUBTRACT;
            else if (c.op == MaskOp::Intersect) op = OP_INTERSECT;
            run.combine(own ? *own : run.comp, planes, plane, op);
            first = false;
        }
        // Runs once after the last component, because inversion and amount apply to the combined
        // mask. An amount of 100 sends 1.0.
        run.finalize(planes, plane, mask.invert, static_cast<float>(mask.adjust.amount / 100.0));
    }
    out.planes = std::move(planes);
    return out;
}

}  // namespace zorva::gpu::render
