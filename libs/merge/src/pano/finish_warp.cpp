// The boundary warp: the covered span of every column, then of every row, stretched towards the
// whole line.
#include <cmath>
#include <stdexcept>
#include <string>

#include "bilinear_sample.h"
#include "zorva/merge/pano/finish.h"
#include "zorva/raster/par_rows.h"

namespace zorva::merge::pano::finish {

namespace {

// A pixel counts towards a span from half coverage up.
constexpr float COVERED = 0.5f;

// The stretch reads both images at the same positions, so a mismatch is refused before any pixel
// is touched. The caller's name goes into the message.
void require_same_size(const raster::RgbImage& panorama, const raster::Plane& coverage, const char* what) {
    if (panorama.width() != coverage.width() || panorama.height() != coverage.height()) {
        throw std::logic_error(std::string(what) + ": a " + std::to_string(panorama.width()) + " x " +
                               std::to_string(panorama.height()) + " panorama with a " + std::to_string(coverage.width()) +
                               " x " + std::to_string(coverage.height()) + " coverage");
    }
}

// The first covered pixel and the last one plus 1 of every line, -1 where a line has none.
void covered_spans(const raster::Plane& coverage, Axis axis, std::vector<double>& start, std::vector<double>& end) {
    const std::size_t w = coverage.width(), h = coverage.height();
    if (axis == Axis::Rows) {
        // -1 can mark a line without a span because a real start is an index and so never
        // negative.
        start.assign(h, -1);
        end.assign(h, -1);
        for (std::size_t y = 0; y < h; ++y) {
            const auto row = coverage.row(y);
            // The negated comparison makes a NaN coverage count as not covered, in both directions
            // of the scan.
            std::size_t first = 0;
            while (first < w && !(row[first] >= COVERED)) ++first;
            if (first == w) continue;
            // The scan back needs no bound: it stops at the first covered pixel at the latest.
            // Pixels 3 to 7 covered give start 3 and end 8, and a gap between them does not split
            // the span.
            std::size_t last = w - 1;
            while (!(row[last] >= COVERED)) --last;
            start[y] = static_cast<double>(first);
            end[y] = static_cast<double>(last + 1);
        }
        return;
    }
    // Columns, read row by row: the first row that covers a column starts it, the last ends it.
    start.assign(w, -1);
    end.assign(w, -1);
    for (std::size_t y = 0; y < h; ++y) {
        const auto row = coverage.row(y);
        for (std::size_t x = 0; x < w; ++x) {
            if (!(row[x] >= COVERED)) continue;
            if (start[x] < 0) start[x] = static_cast<double>(y);
            // Overwritten at each covered row, so the last one stays.
            end[x] = static_cast<double>(y + 1);
        }
    }
}

std::vector<double> smoothed(const std::vector<double>& v) {
    const std::size_t n = v.size(), r = std::max<std::size_t>(n / 40, 1);
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t lo = i >= r ? i - r : 0, hi = std::min(i + r, n - 1);
        double sum = 0;
        for (std::size_t k = lo; k <= hi; ++k) sum += v[k];
        out[i] = sum / static_cast<double>(hi - lo + 1);
    }
    return out;
}

// The panorama's bilinear sample with the position first held within a pixel of the image
// (a NaN position reads as the first pixel's corner).
raster::Rgb sample(const raster::RgbImage& img, float sx, float sy) {
    const float w = static_cast<float>(img.width()), h = static_cast<float>(img.height());
    // Holding the position just outside the image keeps the conversion to an integer below within
    // range. Positions count pixel centres at a half, so the 0.5 taken off turns them into
    // indices. A NaN differs from itself and would pass through clamp, hence the test.
    sx = (sx == sx ? std::clamp(sx, -1.0f, w + 1.0f) : -1.0f) - 0.5f;
    sy = (sy == sy ? std::clamp(sy, -1.0f, h + 1.0f) : -1.0f) - 0.5f;
    // floor by truncation: the positions are held small, and this saves a library call.
    const auto floor_of = [](float v) {
        // The conversion cuts towards zero, which is one too high for negative fractions: -0.3
        // gives 0, and 0 > -0.3 corrects it to -1.
        const auto i = static_cast<std::ptrdiff_t>(v);
        return static_cast<float>(i) > v ? i - 1 : i;
    };
    const std::ptrdiff_t ix = floor_of(sx), iy = floor_of(sy);
    // A position of 2.75 has become 2.25 here: index 2 and fraction 0.25, so three quarters of
    // pixel 2 and one quarter of pixel 3.
    const float fx = sx - static_cast<float>(ix), fy = sy - static_cast<float>(iy);
    // Neighbours outside the image are replaced by the nearest edge pixel, so the border colour is
    // repeated outwards.
    const auto tap = [](std::ptrdiff_t k, std::size_t size) {
        const auto last = static_cast<std::ptrdiff_t>(size) - 1;
        return static_cast<std::size_t>(k < 0 ? 0 : (k > last ? last : k));
    };
    const std::size_t x0 = tap(ix, img.width()), x1 = tap(ix + 1, img.width());
    const std::size_t y0 = tap(iy, img.height()), y1 = tap(iy + 1, img.height());
    const raster::Rgb p00 = img(x0, y0), p10 = img(x1, y0), p01 = img(x0, y1), p11 = img(x1, y1);
    const auto mix = [&](float a00, float a10, float a01, float a11) {
        const float top = a00 + fx * (a10 - a00);
        const float bottom = a01 + fx * (a11 - a01);
        return top + fy * (bottom - top);
    };
    return {mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g), mix(p00.b, p10.b, p01.b, p11.b)};
}

}  // namespace

// Gives every line a span, including lines without coverage: those before the first or after the
// last covered line copy it, and those between two covered lines are interpolated. Returns nothing
// when fewer than two lines are covered.
std::optional<Extents> edges(const raster::Plane& coverage, Axis axis) {
    Extents e;
    covered_spans(coverage, axis, e.start, e.end);
    const std::size_t n = e.start.size();
    std::vector<std::size_t> covered;
    for (std::size_t k = 0; k < n; ++k) {
        if (e.start[k] >= 0) covered.push_back(k);
    }
    if (covered.size() < 2) return std::nullopt;
    // Each line without a span lies before the first covered line, between two, or after the last.
    std::size_t next = 0;  // index into covered of the first covered line at or after k
    for (std::size_t k = 0; k < n; ++k) {
        while (next < covered.size() && covered[next] < k) ++next;
        if (next < covered.size() && covered[next] == k) continue;
        if (next == 0) {
            e.start[k] = e.start[covered.front()];
            e.end[k] = e.end[covered.front()];
        } else if (next == covered.size()) {
            e.start[k] = e.start[covered.back()];
            e.end[k] = e.end[covered.back()];
        } else {
            const std::size_t p = covered[next - 1], q = covered[next];
            const double t = static_cast<double>(k - p) / static_cast<double>(q - p);
            e.start[k] = e.start[p] + t * (e.start[q] - e.start[p]);
            e.end[k] = e.end[p] + t * (e.end[q] - e.end[p]);
        }
    }
    // Smoothing comes after the gaps are filled; a -1 left in a line would drag down the averages
    // of its neighbours.
    return Extents{smoothed(e.start), smoothed(e.end)};
}

// Goes over the output pixels and asks where each one comes from, so the result has no holes. Only
// the position along the line moves, and the size stays the same. With no usable spans the input
// is returned as it is.
Stretched stretch(const raster::RgbImage& panorama, const raster::Plane& coverage, Axis axis, double strength) {
    require_same_size(panorama, coverage, "stretch");
    const auto ext = edges(coverage, axis);
    if (!ext) return {panorama, coverage};
    const std::size_t w = panorama.width(), h = panorama.height();
    const double length = static_cast<double>(axis == Axis::Rows ? w : h);
    const double s = strength;
    raster::PixelVec<raster::Rgb> colour(w * h);
    raster::PixelVec<float> cover(w * h);
    raster::par_rows(std::span<raster::Rgb>(colour), w, [&](std::size_t y, std::span<raster::Rgb> out) {
        float* cov = cover.data() + y * w;
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t line = axis == Axis::Rows ? y : x;
            const double t = static_cast<double>(axis == Axis::Rows ? x : y) + 0.5;
            // Blends the pixel's own position with its place in the span, by strength. For a
            // length of 100, a span from 20 to 80 and strength 1, t = 0.5 reads from 20.3 and t =
            // 50 from 50. Strength 0 gives u = t.
            const double u = t * (1 - s) + s * (ext->start[line] + (t / length) * (ext->end[line] - ext->start[line]));
            const float along = static_cast<float>(u);
            const float sx = axis == Axis::Rows ? along : static_cast<float>(x) + 0.5f;
            const float sy = axis == Axis::Rows ? static_cast<float>(y) + 0.5f : along;
            out[x] = sample(panorama, sx, sy);
            // Coverage is read at the same position as the colour, so the two still match after
            // the stretch.
            cov[x] = features::detail::bilinear_sample(coverage, sx, sy);
        }
    });
    return {raster::RgbImage(w, h, std::move(colour)), raster::Plane(w, h, std::move(cover))};
}

// Strength runs from 0 for no change to 1 for the full stretch, and larger values are cut to 1.
Stretched boundary_warp(const raster::RgbImage& panorama, const raster::Plane& coverage, double strength) {
    require_same_size(panorama, coverage, "boundary_warp");
    // Written as a negation so that NaN also ends here, along with zero and negative strengths.
    if (!(strength > 0)) return {panorama, coverage};
    const double s = std::min(strength, 1.0);
    Stretched columns = stretch(panorama, coverage, Axis::Columns, s);
    // The rows are measured on the coverage the column pass produced, not on the original one, so
    // the two passes cannot share their spans or run side by side.
    return stretch(columns.panorama, columns.coverage, Axis::Rows, s);
}

}  // namespace zorva::merge::pano::finish
