// How well two proxies line up: the correlation of their fine luminance structure, which the
// proxies use to decide whether the raw's lens correction makes it fit the preview better.

#include "zorva/looks/alignment.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "zorva/looks/luma.h"

namespace zorva::looks {

namespace {

constexpr float SCORE_LOG_FLOOR = 1e-4f;
constexpr std::size_t LEAST_SCORED = 64;
constexpr double DENOMINATOR_FLOOR = 1e-12;

// ln(max(Y, floor)); a NaN luminance takes the floor.
std::vector<double> log_luminance(const raster::RgbImage& image) {
    std::vector<double> out;
    out.reserve(image.pixels().size());
    for (const raster::Rgb& p : image.pixels()) {
        const float y = detail::luma(p);
        out.push_back(std::log(static_cast<double>(std::isnan(y) ? SCORE_LOG_FLOOR : std::max(y, SCORE_LOG_FLOOR))));
    }
    return out;
}

// Each inner value minus the mean of its eight neighbours; NaN on the border.
std::vector<double> high_pass(const std::vector<double>& l, std::size_t w, std::size_t h) {
    std::vector<double> out(l.size(), std::numeric_limits<double>::quiet_NaN());
    for (std::size_t y = 1; y + 1 < h; ++y)
        for (std::size_t x = 1; x + 1 < w; ++x) {
            double around = 0;
            for (std::size_t j = y - 1; j <= y + 1; ++j)
                for (std::size_t i = x - 1; i <= x + 1; ++i)
                    if (i != x || j != y) around += l[j * w + i];
            out[y * w + x] = l[y * w + x] - around / 8.0;
        }
    return out;
}

}  // namespace

double alignment(const raster::RgbImage& a, const raster::RgbImage& b) {
    const std::size_t w = a.width(), h = a.height();
    if (w != b.width() || h != b.height() || w < 3 || h < 3) return -1.0;
    const auto ha = high_pass(log_luminance(a), w, h);
    const auto hb = high_pass(log_luminance(b), w, h);
    std::vector<std::pair<double, double>> pairs;
    for (std::size_t i = 0; i < ha.size(); ++i)
        if (std::isfinite(ha[i]) && std::isfinite(hb[i])) pairs.emplace_back(ha[i], hb[i]);
    if (pairs.size() < LEAST_SCORED) return -1.0;
    double ma = 0, mb = 0;
    for (const auto& [x, y] : pairs) ma += x, mb += y;
    ma /= static_cast<double>(pairs.size());
    mb /= static_cast<double>(pairs.size());
    double sab = 0, saa = 0, sbb = 0;
    for (const auto& [x, y] : pairs) {
        sab += (x - ma) * (y - mb);
        saa += (x - ma) * (x - ma);
        sbb += (y - mb) * (y - mb);
    }
    const double r = sab / std::max(std::sqrt(saa * sbb), DENOMINATOR_FLOOR);
    return std::isfinite(r) ? r : -1.0;
}

}  // namespace zorva::looks
