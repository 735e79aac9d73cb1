// The structure test: the raw and preview proxies show the same picture when their smoothed
// log luminance correlates well where they stand and no shift of more than a pixel lines them
// up better.

#include <algorithm>
#include <cmath>
#include <vector>

#include "zorva/looks/luma.h"
#include "zorva/looks/proxies.h"

namespace zorva::looks {

namespace {

constexpr float LOG_FLOOR = 1e-4f;
constexpr std::ptrdiff_t MARGIN = 3;
constexpr int SHIFT_RANGE = 3;
constexpr double IMPROVEMENT = 1e-9;
constexpr double CORRELATION_FLOOR = 0.85;
constexpr double VARIANCE_FLOOR = 1e-12;

float usable(float v) { return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f; }

// The log luminance averaged over a 5 x 5 window clipped to the image.
std::vector<double> smoothed_log_luminance(const raster::RgbImage& image) {
    const std::size_t w = image.width(), h = image.height();
    std::vector<double> l;
    l.reserve(w * h);
    for (const raster::Rgb& p : image.pixels()) {
        const float y = detail::luma(usable(p.r), usable(p.g), usable(p.b));
        l.push_back(std::log(static_cast<double>(std::max(y, LOG_FLOOR))));
    }
    std::vector<double> s(w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t y0 = y >= 2 ? y - 2 : 0, y1 = std::min(y + 2, h - 1);
            const std::size_t x0 = x >= 2 ? x - 2 : 0, x1 = std::min(x + 2, w - 1);
            double sum = 0;
            for (std::size_t j = y0; j <= y1; ++j)
                for (std::size_t i = x0; i <= x1; ++i) sum += l[j * w + i];
            s[y * w + x] = sum / static_cast<double>((y1 - y0 + 1) * (x1 - x0 + 1));
        }
    return s;
}

// Correlation of a(x, y) with b(x + dx, y + dy) over the inner pixels; the margin is the shift
// range, so every partner lies inside the image.
double correlation(const std::vector<double>& a, const std::vector<double>& b, std::ptrdiff_t w, std::ptrdiff_t h,
                   int dx, int dy) {
    double n = 0, sa = 0, sb = 0, sab = 0, saa = 0, sbb = 0;
    for (std::ptrdiff_t y = MARGIN; y < h - MARGIN; ++y)
        for (std::ptrdiff_t x = MARGIN; x < w - MARGIN; ++x) {
            const std::ptrdiff_t bx = x + dx, by = y + dy;
            const double va = a[static_cast<std::size_t>(y * w + x)], vb = b[static_cast<std::size_t>(by * w + bx)];
            n += 1;
            sa += va;
            sb += vb;
            sab += va * vb;
            saa += va * va;
            sbb += vb * vb;
        }
    if (n < 2) return 0;
    const double product = (saa - sa * sa / n) * (sbb - sb * sb / n);
    if (!(product > VARIANCE_FLOOR)) return 0;
    return (sab - sa * sb / n) / std::sqrt(product);
}

}  // namespace

bool structure_agrees(const raster::RgbImage& raw_proxy, const raster::RgbImage& preview_proxy) {
    const auto w = static_cast<std::ptrdiff_t>(raw_proxy.width()), h = static_cast<std::ptrdiff_t>(raw_proxy.height());
    if (raw_proxy.width() != preview_proxy.width() || raw_proxy.height() != preview_proxy.height()) return false;
    const auto a = smoothed_log_luminance(raw_proxy), b = smoothed_log_luminance(preview_proxy);
    const double r0 = correlation(a, b, w, h, 0, 0);
    int best_dx = 0, best_dy = 0;
    double best = r0;
    for (int dy = -SHIFT_RANGE; dy <= SHIFT_RANGE; ++dy)
        for (int dx = -SHIFT_RANGE; dx <= SHIFT_RANGE; ++dx) {
            const double r = correlation(a, b, w, h, dx, dy);
            if (r > best + IMPROVEMENT) best = r, best_dx = dx, best_dy = dy;
        }
    return r0 >= CORRELATION_FLOOR && std::abs(best_dx) <= 1 && std::abs(best_dy) <= 1;
}

}  // namespace zorva::looks
