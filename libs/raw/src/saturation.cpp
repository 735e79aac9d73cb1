// Early saturation: some cameras clip one colour below the nominal white level. The level is
// found from the image's own histogram and the clipped samples are lifted to white, so that
// highlight handling sees them as clipped.
#include <algorithm>
#include <cmath>
#include <vector>

#include "zorva/raw/raw_image.h"

namespace zorva::raw {
namespace {

constexpr std::size_t kBins = 65536;

struct Levels {
    float white = 65535.0f;
    float black = 0.0f;
};

// The preconditions of the search; none when any fails.
std::optional<Levels> search_levels(const RawImage& img) {
    const auto* samples = std::get_if<std::vector<std::uint16_t>>(&img.data);
    if (!samples || !img.cfa || img.samples_per_pixel != 1) return std::nullopt;
    const Cfa& cfa = *img.cfa;
    if (cfa.width == 0 || cfa.width > 16 || cfa.height == 0 || cfa.height > 16 ||
        cfa.pattern.size() != cfa.width * cfa.height)
        return std::nullopt;
    std::size_t n = 0;
    if (__builtin_mul_overflow(img.width, img.height, &n) || n != samples->size()) return std::nullopt;
    Levels l;
    l.white = img.white.empty() ? 65535.0f : img.white[0];
    l.black = img.black.mean();
    if (!std::isfinite(l.black) || l.black < 0 || !std::isfinite(l.white) || !(l.black < l.white) ||
        l.white > 65535.0f)
        return std::nullopt;
    const Rect& a = img.active_area;
    std::size_t right = 0, bottom = 0;
    if (__builtin_add_overflow(a.x, a.width, &right) || right > img.width ||
        __builtin_add_overflow(a.y, a.height, &bottom) || bottom > img.height)
        return std::nullopt;
    return l;
}

std::uint8_t colour_at(const Cfa& cfa, std::size_t x, std::size_t y) {
    return std::min<std::uint8_t>(cfa.pattern[(x % cfa.width) + cfa.width * (y % cfa.height)], 2);
}

}  // namespace

std::array<std::optional<std::uint16_t>, 3> RawImage::saturation_points() const {
    std::array<std::optional<std::uint16_t>, 3> points{};
    const auto levels = search_levels(*this);
    if (!levels) return points;
    const float range = levels->white - levels->black;
    const double lo_f = std::ceil(static_cast<double>(levels->black) + static_cast<double>(range) * 0.5);
    const std::size_t lo = lo_f > 0 ? static_cast<std::size_t>(lo_f) : 0;
    const std::size_t hi = std::min<std::size_t>(static_cast<std::size_t>(levels->white), 65535);
    if (lo + 64 >= hi) return points;

    const auto& samples = std::get<std::vector<std::uint16_t>>(data);
    std::vector<std::uint32_t> hist(kBins * 3, 0);
    std::array<std::uint64_t, 3> total{};
    const Rect& a = active_area;
    for (std::size_t y = a.y; y < a.y + a.height; ++y)
        for (std::size_t x = a.x; x < a.x + a.width; ++x) {
            const std::uint8_t c = colour_at(*cfa, x, y);
            ++total[c];
            ++hist[c * kBins + samples[y * width + x]];
        }

    const auto g = std::max<std::size_t>(static_cast<std::size_t>(range * 0.01f), 1);
    const float f = levels->white - 0.03f * range;
    for (std::size_t c = 0; c < 3; ++c) {
        const std::uint32_t* h = hist.data() + c * kBins;
        std::size_t w = lo;
        std::uint32_t e = 0;
        for (std::size_t b = lo; b < hi; ++b)
            if (h[b] >= e) e = h[b], w = b;
        if (static_cast<double>(e) < std::max(static_cast<double>(total[c]) * 0.0001, 100.0) ||
            !(static_cast<float>(w) < f))
            continue;
        std::uint64_t below = 0;
        for (std::size_t b = w >= 64 ? w - 64 : 0; b < w; ++b) below += h[b];
        const std::uint64_t need = w == 0 ? 16 : 16 * std::max<std::uint64_t>(below / 64, 1);
        std::uint64_t above = 0;
        for (std::size_t b = w + g + 1; b < kBins; ++b) above += h[b];
        if (e >= need && static_cast<double>(above) <= 0.02 * static_cast<double>(e))
            points[c] = static_cast<std::uint16_t>(w);
    }
    return points;
}

std::size_t RawImage::lift_clipped_samples() {
    const auto points = saturation_points();
    if (!points[0] && !points[1] && !points[2]) return 0;
    std::uint16_t target = 65535;
    if (!white.empty()) {
        const double r = std::round(static_cast<double>(white[0]));
        target = static_cast<std::uint16_t>(std::clamp(std::isnan(r) ? 0.0 : r, 0.0, 65535.0));
    }
    auto* samples = std::get_if<std::vector<std::uint16_t>>(&data);
    if (!cfa || !samples) return 0;
    std::size_t count = 0;
    const Rect& a = active_area;
    for (std::size_t y = a.y; y < a.y + a.height; ++y)
        for (std::size_t x = a.x; x < a.x + a.width; ++x) {
            const auto& p = points[colour_at(*cfa, x, y)];
            std::uint16_t& v = (*samples)[y * width + x];
            if (p && *p <= v && v < target) v = target, ++count;
        }
    return count;
}

RawImage lift_clipped(RawImage image) {
    image.lift_clipped_samples();
    return image;
}

}  // namespace zorva::raw
