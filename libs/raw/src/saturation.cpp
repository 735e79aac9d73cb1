// Early saturation: some cameras clip one colour below the nominal white level. The level is
// found from the image's own histogram and the clipped samples are lifted to white, so that
// highlight handling sees them as clipped.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "zorva/base/parallel.h"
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

// body(y, colours) for every row of the active area, in parallel bands; colours[k] is the colour
// of the row's columns x with x % pattern width == k.
template <class Body>
void each_active_row(const RawImage& img, Body&& body) {
    const Rect& a = img.active_area;
    const Cfa& cfa = *img.cfa;
    base::par_chunks(a.height, 64, [&](std::size_t begin, std::size_t end) {
        std::array<std::uint8_t, 16> colours{};
        for (std::size_t y = a.y + begin; y < a.y + end; ++y) {
            for (std::size_t k = 0; k < cfa.width; ++k) colours[k] = colour_at(cfa, k, y);
            body(y, colours);
        }
    });
}

// Per colour, how many samples hold each value from `first` up (the search looks no lower),
// and how many samples there are in all.
struct Histogram {
    std::size_t first = 0;
    std::vector<std::uint32_t> bins;  // 3 x (kBins - first)
    std::array<std::uint64_t, 3> total{};

    explicit Histogram(std::size_t from) : first(from), bins(3 * (kBins - from), 0) {}
    std::uint32_t at(std::size_t c, std::size_t b) const { return bins[c * (kBins - first) + b - first]; }
};

// Built in parallel: each worker counts into a histogram of its own, summed at the end.
Histogram histogram(const RawImage& img, std::size_t first) {
    const auto& samples = std::get<std::vector<std::uint16_t>>(img.data);
    const Rect& a = img.active_area;
    const std::size_t cw = img.cfa->width, span = kBins - first;
    std::vector<std::unique_ptr<Histogram>> parts(base::concurrency());
    each_active_row(img, [&](std::size_t y, const std::array<std::uint8_t, 16>& colours) {
        auto& part = parts[base::worker_slot()];
        if (!part) part = std::make_unique<Histogram>(first);
        const std::uint16_t* row = samples.data() + y * img.width + a.x;
        // Column x % cw == k takes colours[k]: the row's counts follow from its width alone.
        for (std::size_t k = 0; k < cw; ++k) {
            const std::size_t phase = (k + cw - a.x % cw) % cw;  // the first such column
            if (phase < a.width) part->total[colours[k]] += (a.width - phase + cw - 1) / cw;
        }
        // Most rows hold nothing in the searched range; one pass for the maximum tells.
        std::uint16_t high = 0;
        for (std::size_t i = 0; i < a.width; ++i) high = std::max(high, row[i]);
        if (high < first) return;
        std::size_t k = a.x % cw;
        for (std::size_t i = 0; i < a.width; ++i) {
            const std::uint8_t c = colours[k];
            k = k + 1 == cw ? 0 : k + 1;
            if (row[i] >= first) ++part->bins[c * span + row[i] - first];
        }
    });
    Histogram sum(first);
    for (const auto& part : parts) {
        if (!part) continue;
        for (std::size_t i = 0; i < sum.bins.size(); ++i) sum.bins[i] += part->bins[i];
        for (std::size_t c = 0; c < 3; ++c) sum.total[c] += part->total[c];
    }
    return sum;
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

    const Histogram hist = histogram(*this, lo >= 64 ? lo - 64 : 0);
    const auto& total = hist.total;

    const auto g = std::max<std::size_t>(static_cast<std::size_t>(range * 0.01f), 1);
    const float f = levels->white - 0.03f * range;
    for (std::size_t c = 0; c < 3; ++c) {
        const auto h = [&](std::size_t b) { return hist.at(c, b); };
        std::size_t w = lo;
        std::uint32_t e = 0;
        for (std::size_t b = lo; b < hi; ++b)
            if (h(b) >= e) e = h(b), w = b;
        if (static_cast<double>(e) < std::max(static_cast<double>(total[c]) * 0.0001, 100.0) ||
            !(static_cast<float>(w) < f))
            continue;
        std::uint64_t below = 0;
        for (std::size_t b = w >= 64 ? w - 64 : 0; b < w; ++b) below += h(b);
        const std::uint64_t need = w == 0 ? 16 : 16 * std::max<std::uint64_t>(below / 64, 1);
        std::uint64_t above = 0;
        for (std::size_t b = w + g + 1; b < kBins; ++b) above += h(b);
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
    std::atomic<std::size_t> count{0};
    const Rect& a = active_area;
    const std::size_t cw = cfa->width;
    each_active_row(*this, [&](std::size_t y, const std::array<std::uint8_t, 16>& colours) {
        std::uint16_t* row = samples->data() + y * width;
        std::size_t lifted = 0, k = a.x % cw;
        for (std::size_t x = a.x; x < a.x + a.width; ++x) {
            const auto& p = points[colours[k]];
            k = k + 1 == cw ? 0 : k + 1;
            std::uint16_t& v = row[x];
            if (p && *p <= v && v < target) v = target, ++lifted;
        }
        count.fetch_add(lifted, std::memory_order_relaxed);
    });
    return count.load();
}

RawImage lift_clipped(RawImage image) {
    image.lift_clipped_samples();
    return image;
}

}  // namespace zorva::raw
