/*
 * Finds small dark or reddish spots on the open skin of given faces. For each face, detect turns
 * the box and landmarks into pixels, cuts a window around them and passes both to face_blemishes,
 * which compares each pixel with its blurred surroundings, grows regions from those that stand out
 * and keeps the compact ones. Back in detect, the per-face limits are applied and the rest is
 * appended in the order of the faces. Results are relative to the picture, not the window.
 */
#include "zorva/pipeline/blemish.h"

#include <algorithm>
#include <cmath>

#include "region_grow.h"
#include "total_order.h"
#include "zorva/raster/blur.h"

namespace zorva::pipeline::blemish {

namespace {

constexpr std::size_t MIN_PICTURE_SIDE = 32;
constexpr double MIN_FACE_WIDTH = 160.0;
constexpr std::size_t MIN_WINDOW = 16;
// A face with 7 to 12 finds keeps its strongest 6; one with 13 or more gives none at all.
constexpr std::size_t KEPT_PER_FACE = 6;
constexpr std::size_t MOST_PER_FACE = 12;  // more than this: a textured face, not blemishes

// The face's window of the picture, in pixels; every bound clamped to the picture as a double
// before it becomes an index, so that a box far outside gives an empty window.
struct FaceWindow {
    std::size_t left = 0, top = 0, width = 0, height = 0;
};

std::size_t window_bound(double v, std::size_t limit) {
    // Clamping comes before the cast because converting a negative or too large double to an index
    // is undefined.
    const double clamped = std::min(std::max(v, 0.0), static_cast<double>(limit));
    return static_cast<std::size_t>(clamped);
}

// Landmarks and the face box in picture pixels, as the skin test reads them.
struct FaceGeometry {
    double x0, y0, fw, fh;
    geom::Point eye1, eye2, nose, mouth;
    double eye_line;
};

bool is_skin_colour(const raster::Rgba8& p) {
    const double r = p.r, g = p.g, b = p.b;
    // Greys give 128 for both values and fail the cr test. (200, 150, 130) gives cb 109.6 and cr
    // 154.6 and passes.
    const double cb = 128.0 - 0.1687 * r - 0.3313 * g + 0.5 * b;
    const double cr = 128.0 + 0.5 * r - 0.4187 * g - 0.0813 * b;
    return cb >= 77.0 && cb < 130.0 && cr >= 133.0 && cr < 180.0;
}

double squared_distance(double x, double y, const geom::Point& q) { return (x - q.x) * (x - q.x) + (y - q.y) * (y - q.y); }

// Skin away from the brows, eyes, mouth and nose, inside the face's ellipse.
bool is_open_skin(const FaceGeometry& f, double X, double Y, const raster::Rgba8& p) {
    // This band, from the brows to just below the eyes, is excluded across the whole width of the
    // face.
    if (f.eye_line - 0.32 * f.fh < Y && Y < f.eye_line + 0.05 * f.fh) return false;
    const double ex = (X - (f.x0 + 0.5 * f.fw)) / (0.55 * f.fw), ey = (Y - (f.y0 + 0.55 * f.fh)) / (0.7 * f.fh);
    if (!(ex * ex + ey * ey <= 1.0)) return false;
    const double eye_r = 0.12 * f.fw;
    // The negated comparisons also reject NaN, so a face with a NaN landmark has no open skin.
    if (!(squared_distance(X, Y, f.eye1) > eye_r * eye_r) || !(squared_distance(X, Y, f.eye2) > eye_r * eye_r)) return false;
    const double mouth_r = 0.16 * f.fw;
    if (!(squared_distance(X, Y, f.mouth) > mouth_r * mouth_r)) return false;
    const double nx = (X - f.nose.x) / (0.2 * f.fw), ny = (Y - f.nose.y - 0.02 * f.fw) / (0.16 * f.fw);
    if (!(nx * nx + ny * ny > 1.0)) return false;
    return is_skin_colour(p);
}


// The blemishes of one face, strongest first, before the per-face limits.
std::vector<Blemish> face_blemishes(const raster::Rgba8Image& picture, const FaceGeometry& f, const FaceWindow& win,
                                    std::size_t face, float threshold) {
    const std::size_t bw = win.width, bh = win.height;
    const auto pixel = [&](std::size_t i, std::size_t j) -> const raster::Rgba8& { return picture(win.left + i, win.top + j); };

    raster::Matte8 skin(bw, bh, raster::PixelVec<std::uint8_t>(bw * bh));
    raster::Plane luma(bw, bh, raster::PixelVec<float>(bw * bh));
    raster::Plane redness(bw, bh, raster::PixelVec<float>(bw * bh));
    raster::par_rows(skin.pixels(), bw, [&](std::size_t j, std::span<std::uint8_t> row) {
        const double Y = static_cast<double>(win.top + j) + 0.5;
        const auto lum = luma.row(j), red = redness.row(j);
        for (std::size_t i = 0; i < bw; ++i) {
            const raster::Rgba8& p = pixel(i, j);
            row[i] = is_open_skin(f, static_cast<double>(win.left + i) + 0.5, Y, p) ? 1 : 0;
            // Luma and redness are filled for non-skin pixels too, because the blurs below read
            // across the edge of the skin.
            lum[i] = display_luma(p);
            red[i] = (static_cast<float>(p.r) - static_cast<float>(p.g)) / 255.0f;
        }
    });
    const auto sigma1 = static_cast<float>(std::max(0.035 * f.fw, 2.0));
    const raster::Plane luma_around = raster::gaussian(luma, sigma1);
    const raster::Plane red_around = raster::gaussian(redness, sigma1);
    // The blurred absolute contrast tells how uneven the skin is around a pixel. It must be
    // computed before the loop below, which overwrites this plane with the difference.
    raster::Plane contrast = *luma.zip_map(luma_around, [](float a, float g) { return std::abs(a - g); });
    const raster::Plane contrast_level = raster::gaussian(contrast, static_cast<float>(std::max(0.06 * f.fw, 3.0)));
    raster::Plane& difference = contrast;  // C is not read again
    raster::par_rows(difference.pixels(), bw, [&](std::size_t j, std::span<float> row) {
        const std::span<const float> a = luma.row(j), ga = luma_around.row(j), rd = redness.row(j), grd = red_around.row(j);
        // Positive where the pixel is darker or redder than its surroundings; lighter spots count
        // only if they are redder.
        for (std::size_t i = 0; i < bw; ++i) row[i] = std::max({ga[i] - a[i], rd[i] - grd[i], 0.0f});
    });

    const std::uint8_t* sk = skin.pixels().data();
    const float* d = difference.pixels().data();
    const float* gc = contrast_level.pixels().data();
    const double rmin = std::max(0.004 * f.fw, 1.5), rmax = 0.05 * f.fw;
    // The area of a square with side 2 · rmax, the largest box a blemish may fill. A face 200
    // pixels wide gives rmax = 10 and amax = 400.
    const double amax = 4.0 * (0.05 * f.fw) * (0.05 * f.fw);
    const double W = static_cast<double>(picture.width()), H = static_cast<double>(picture.height());
    const double long_side = std::max(W, H);

    std::vector<Blemish> found;
    // A pixel must pass the fixed threshold and also 2.5 times the local contrast, so rough skin
    // needs stronger spots: with 0.065 and a local contrast of 0.03 the bar is 0.075.
    grow_regions(
        bw, bh, amax, d, [&](std::size_t i) { return sk[i] == 1 && d[i] > threshold && d[i] > 2.5f * gc[i]; },
        [&](const GrownRegion& r) {
            const double rw = static_cast<double>(r.box_width()), rh = static_cast<double>(r.box_height());
            const double radius = std::max(rw, rh) / 2.0;
            const double n = static_cast<double>(r.count);
            // Rejects streaks, sparse shapes and wrong sizes. A 6 × 4 box has radius 3 and needs
            // at least 9 pixels (0.35 · 24 = 8.4); a 9 × 3 box fails, as its ratio must be below
            // 3.
            if (r.stopped || !(std::max(rw, rh) / std::min(rw, rh) < 3.0) || n < 0.35 * rw * rh || radius < rmin ||
                radius > rmax || r.count < 3) {
                return;
            }
            // The mean pixel index is moved from the window to the picture, with 0.5 for the pixel
            // centre, and divided by that side's length. The radius gets a 60% margin, is at least
            // 1.2% of the face width and is a fraction of the long side.
            found.push_back({face, (r.sum_x / n + static_cast<double>(win.left) + 0.5) / W,
                             (r.sum_y / n + static_cast<double>(win.top) + 0.5) / H,
                             std::max(1.6 * radius / long_side, 0.012 * f.fw / long_side), r.peak});
        });
    return found;
}

}  // namespace

std::vector<Blemish> detect(const raster::Rgba8Image& picture, std::span<const FaceBox> faces, float sensitivity) {
    const std::size_t W = picture.width(), H = picture.height();
    if (W < MIN_PICTURE_SIDE || H < MIN_PICTURE_SIDE || faces.empty()) return {};
    // A higher sensitivity lowers the threshold: a share of 0.5 gives 0.065.
    const float threshold = 0.09f - 0.05f * sensitivity_share(sensitivity);
    const double wd = static_cast<double>(W), hd = static_cast<double>(H);

    std::vector<Blemish> out;
    for (std::size_t k = 0; k < faces.size(); ++k) {
        const FaceBox& box = faces[k];
        FaceGeometry f{};
        f.x0 = box.rect.x0 * wd;
        f.y0 = box.rect.y0 * hd;
        f.fw = (box.rect.x1 - box.rect.x0) * wd;
        f.fh = (box.rect.y1 - box.rect.y0) * hd;
        // A NaN corner makes the width or height NaN, so this test also keeps NaN from
        // window_bound.
        if (!std::isfinite(f.fw) || !std::isfinite(f.fh) || !(f.fh > 0.0) || !(f.fw >= MIN_FACE_WIDTH)) continue;

        FaceWindow win;
        win.left = window_bound(f.x0 - 0.15 * f.fw, W);
        const std::size_t right = window_bound(f.x0 + f.fw + 0.15 * f.fw, W);
        win.top = window_bound(f.y0 - 0.15 * f.fh, H);
        const std::size_t bottom = window_bound(f.y0 + f.fh + 0.15 * f.fh, H);
        // The sizes are unsigned, so a box outside the picture must give 0 here rather than wrap
        // around.
        win.width = right > win.left ? right - win.left : 0;
        win.height = bottom > win.top ? bottom - win.top : 0;
        if (win.width < MIN_WINDOW || win.height < MIN_WINDOW) continue;

        const auto in_pixels = [&](const geom::Point& q) { return geom::Point{q.x * wd, q.y * hd}; };
        f.eye1 = in_pixels(box.landmarks[0]);
        f.eye2 = in_pixels(box.landmarks[1]);
        f.nose = in_pixels(box.landmarks[2]);
        const geom::Point m1 = in_pixels(box.landmarks[3]), m2 = in_pixels(box.landmarks[4]);
        f.mouth = {(m1.x + m2.x) / 2.0, (m1.y + m2.y) / 2.0};
        f.eye_line = (f.eye1.y + f.eye2.y) / 2.0;

        // k is the index in the given faces, so skipped faces do not shift the numbering.
        std::vector<Blemish> found = face_blemishes(picture, f, win, k, threshold);
        // The count must be tested before the cut to KEPT_PER_FACE, which would hide it.
        if (found.size() > MOST_PER_FACE) continue;
        std::stable_sort(found.begin(), found.end(), [](const Blemish& a, const Blemish& b) {
            return total_order_key(a.strength) > total_order_key(b.strength);
        });
        if (found.size() > KEPT_PER_FACE) found.resize(KEPT_PER_FACE);
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

}  // namespace zorva::pipeline::blemish
