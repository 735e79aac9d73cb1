/*
 * Renders one frame into a block-aligned rectangle of the panorama canvas and gives each pixel a
 * blending weight. The frame's outline is projected forward to find the rectangle; then each
 * canvas pixel in it is carried back through the projection and the camera rotation to a frame
 * position and sampled there. Going backwards leaves no holes between pixels. A weight of 0 means
 * the frame does not reach that pixel, and callers can rely on reached pixels being above 0.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "zorva/merge/pano/tile.h"
#include "zorva/raster/par_rows.h"

namespace zorva::merge::pano {
namespace {

constexpr std::size_t OUTLINE_PER_EDGE = 33;
constexpr double WEIGHT_FLOOR = 1e-6;

// A canvas coordinate as an index, within [0, limit]; NaN counts as 0.
std::size_t index_within(double t, std::size_t limit) {
    // The limit is applied before the cast, because converting a double that does not fit the
    // integer type is undefined.
    if (!(t > 0)) return 0;
    return t >= static_cast<double>(limit) ? limit : static_cast<std::size_t>(t);
}

// Starts inside out, so the first point sets all four sides.
struct Box {
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = std::numeric_limits<double>::infinity();
    double max_x = -std::numeric_limits<double>::infinity();
    double max_y = -std::numeric_limits<double>::infinity();
};

// The canvas box of the frame's projected outline; none when a point has no projection.
std::optional<Box> projected_outline(const camera::Camera& cam, camera::FrameSize size, const Canvas& canvas) {
    // cam.rotation takes panorama directions to camera directions; its transpose is the inverse,
    // which the outline needs here.
    const auto to_world = linalg::transpose3(cam.rotation);
    Box box;
    for (const auto& p : outline(size, OUTLINE_PER_EDGE)) {
        const linalg::Vec3 v{(p.x - cam.cx) / cam.focal, (p.y - cam.cy) / cam.focal, 1.0};
        const auto q = project::forward(canvas.projection, linalg::apply3(to_world, v), canvas.focal);
        if (!q) return std::nullopt;
        const double x = q->x - canvas.x0, y = q->y - canvas.y0;
        box.min_x = std::min(box.min_x, x);
        box.max_x = std::max(box.max_x, x);
        box.min_y = std::min(box.min_y, y);
        box.max_y = std::max(box.max_y, y);
    }
    return box;
}

// The panorama direction of every column (sin, cos and the angle itself) and of one row,
// taken apart so that each column's and row's sines are worked out once; the products are
// those of project::inverse.
struct Angles {
    double a = 0;
    double sin = 0;
    double cos = 1;
};
Angles angles_of(double t, double f) {
    const double a = t / f;
    return {a, std::sin(a), std::cos(a)};
}
// The result is not of unit length in each projection. That does no harm, as render_tile uses only
// the ratios qx / qz and qy / qz after the depth test.
linalg::Vec3 direction(Projection projection, const Angles& col, const Angles& row) {
    switch (projection) {
        case Projection::Cylindrical: return {col.sin, row.a, col.cos};
        case Projection::Perspective: return {col.a, row.a, 1.0};
        // Auto is drawn as Spherical.
        case Projection::Auto:
        case Projection::Spherical: break;
    }
    return {col.sin * row.cos, row.sin, col.cos * row.cos};
}

}  // namespace

std::optional<Tile> render_tile(const raster::RgbImage& frame, const std::optional<camera::Camera>& camera,
                                const Canvas& canvas) {
    if (!camera || frame.empty()) return std::nullopt;
    const auto& cam = *camera;
    const std::size_t wf = frame.width(), hf = frame.height();
    const auto box = projected_outline(cam, {wf, hf}, canvas);
    if (!box) return std::nullopt;

    const std::size_t b = canvas.block, pw = canvas.width, ph = canvas.height;
    // The box grows by two blocks on each side and is then rounded outwards to whole blocks. With
    // b = 32, an outline from 100 to 500 becomes 36 to 564, and so 32 to 576. b must not be 0.
    const double margin = 2.0 * static_cast<double>(b);
    const std::size_t left = b * (index_within(box->min_x - margin, pw) / b);
    const std::size_t top = b * (index_within(box->min_y - margin, ph) / b);
    // Rounding up can pass the canvas edge when its size is not a multiple of b, hence the min.
    const std::size_t right = std::min(pw, b * ((index_within(box->max_x + margin, pw) + b - 1) / b));
    const std::size_t bottom = std::min(ph, b * ((index_within(box->max_y + margin, ph) + b - 1) / b));
    // A box that ends left of or above the canvas even with its margin has both ends at 0, and no
    // tile is made.
    if (right <= left || bottom <= top) return std::nullopt;

    Tile tile;
    tile.x = left;
    tile.y = top;
    tile.width = right - left;
    tile.height = bottom - top;
    tile.pixels.resize(3 * tile.width * tile.height);  // every pixel is written by its row
    tile.weights.resize(tile.width * tile.height);

    std::vector<Angles> columns(tile.width);
    // The 0.5 aims at pixel centres. The columns are finished before the parallel rows begin and
    // are only read there.
    for (std::size_t c = 0; c < tile.width; ++c)
        columns[c] = angles_of(canvas.x0 + (static_cast<double>(left + c) + 0.5), canvas.focal);

    const double wd = static_cast<double>(wf), hd = static_cast<double>(hf);
    const auto last_col = static_cast<std::int64_t>(wf - 1), last_row = static_cast<std::int64_t>(hf - 1);
    const auto* src = frame.pixels().data();
    const auto& r = cam.rotation;
    raster::par_rows(tile.weights, tile.width, [&](std::size_t y, std::span<float> weights) {
        float* out = tile.pixels.data() + 3 * y * tile.width;
        const Angles row = angles_of(canvas.y0 + (static_cast<double>(top + y) + 0.5), canvas.focal);
        for (std::size_t c = 0; c < weights.size(); ++c) {
            // Zeroed first, so that each continue below leaves a black pixel of weight 0.
            out[3 * c] = out[3 * c + 1] = out[3 * c + 2] = 0;
            weights[c] = 0;
            const auto d = direction(canvas.projection, columns[c], row);
            const double qx = r[0][0] * d[0] + r[0][1] * d[1] + r[0][2] * d[2];
            const double qy = r[1][0] * d[0] + r[1][1] * d[1] + r[1][2] * d[2];
            const double qz = r[2][0] * d[0] + r[2][1] * d[1] + r[2][2] * d[2];
            // Directions behind the camera would otherwise divide by a negative qz and land
            // mirrored inside the frame. NaN fails this test too.
            if (!(qz > 1e-9)) continue;
            const double sx = cam.cx + cam.focal * qx / qz;
            const double sy = cam.cy + cam.focal * qy / qz;
            if (!(sx >= 0 && sy >= 0 && sx <= wd && sy <= hd)) continue;

            // Pixel i has its centre at i + 0.5, so sx = 10.5 gives u = 10 and takes pixel 10
            // alone.
            const float u = static_cast<float>(std::clamp(sx, -1.0, wd + 1)) - 0.5f;
            const float v = static_cast<float>(std::clamp(sy, -1.0, hd + 1)) - 0.5f;
            const float fu = std::floor(u), fv = std::floor(v);
            const auto i0 = static_cast<std::int64_t>(fu), j0 = static_cast<std::int64_t>(fv);
            // Clamping repeats the border pixels. In a frame 100 wide, sx = 100 gives u = 99.5 and
            // neighbours 99 and 100, and the second becomes 99; sx = 0 gives -1 and 0, both read
            // as 0.
            const auto x0 = static_cast<std::size_t>(std::clamp<std::int64_t>(i0, 0, last_col));
            const auto x1 = static_cast<std::size_t>(std::clamp<std::int64_t>(i0 + 1, 0, last_col));
            const auto y0 = static_cast<std::size_t>(std::clamp<std::int64_t>(j0, 0, last_row));
            const auto y1 = static_cast<std::size_t>(std::clamp<std::int64_t>(j0 + 1, 0, last_row));
            const float fx = u - fu, fy = v - fv;
            const auto& p00 = src[y0 * wf + x0];
            const auto& p10 = src[y0 * wf + x1];
            const auto& p01 = src[y1 * wf + x0];
            const auto& p11 = src[y1 * wf + x1];
            // a and b are the upper pair, c and d the lower. With fx = 0.25, fy = 0.5 and values
            // 0, 4, 4, 8, upper is 1, lower is 5 and the result 3.
            const auto lerp2 = [fx, fy](float a, float b, float c, float d) {
                const float upper = a + fx * (b - a);
                const float lower = c + fx * (d - c);
                return upper + fy * (lower - upper);
            };
            out[3 * c] = lerp2(p00.r, p10.r, p01.r, p11.r);
            out[3 * c + 1] = lerp2(p00.g, p10.g, p01.g, p11.g);
            out[3 * c + 2] = lerp2(p00.b, p10.b, p01.b, p11.b);
            // A tent: 1 at the frame's centre, falling to 0 at its edges. A quarter of the way
            // across at mid-height gives 0.5. The floor keeps a pixel exactly on the edge above 0,
            // so it still counts as covered.
            const double w = (1 - std::abs(2 * sx / wd - 1)) * (1 - std::abs(2 * sy / hd - 1));
            weights[c] = static_cast<float>(std::max(w, WEIGHT_FLOOR));
        }
    });
    return tile;
}

}  // namespace zorva::merge::pano
