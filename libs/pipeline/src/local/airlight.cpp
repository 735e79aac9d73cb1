/*
 * Estimates one airlight level for a framed picture from a small resampled copy. That copy comes
 * from a process-wide cache, is white-balanced, reduced to the minimum of its three channels,
 * blurred, thinned to every seventh value and ranked near the top. White balance is applied after
 * the cache lookup, so the key holds no settings and a settings change alone reuses the cached
 * copy.
 */
#include "zorva/pipeline/local/airlight.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "recent_cache.h"
#include "source_key.h"
#include "total_order.h"
#include "zorva/pipeline/local/white_balance.h"
#include "zorva/raster/blur.h"

namespace zorva::pipeline::local {

namespace {

constexpr std::size_t SAMPLE_STEP = 7;
constexpr std::size_t PROXIES = 4;

struct ProxyKey {
    std::uint64_t fingerprint = 0;
    geometry::Frame frame;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    friend bool operator==(const ProxyKey&, const ProxyKey&) = default;
};

using Proxy = std::shared_ptr<const raster::RgbImage>;

RecentCache<Proxy, PROXIES, ProxyKey>& proxies() {
    static RecentCache<Proxy, PROXIES, ProxyKey> cache;
    return cache;
}

// The proxy lookup: the frame resampled to w × h, shared read-only.
Proxy frame_proxy(const raster::RgbImage& source, const geometry::Frame& frame, std::uint32_t w, std::uint32_t h) {
    return proxies().get_or_compute(ProxyKey{source_fingerprint(source), frame, w, h}, [&] {
        return std::make_shared<const raster::RgbImage>(frame.sample(source, w, h));
    });
}

}  // namespace

// fmin ignores a NaN operand, so the result is NaN only when all three channels are.
float dark_of(const raster::Rgb& c) { return std::fmin(std::fmin(c.r, c.g), c.b); }

raster::Plane dark_plane(const raster::RgbImage& image) { return image.map(dark_of); }

std::vector<float> airlight_samples(const raster::Plane& plane) {
    const auto px = plane.pixels();
    std::vector<float> out;
    out.reserve(px.size() / SAMPLE_STEP + 1);
    for (std::size_t i = 0; i < px.size(); i += SAMPLE_STEP) out.push_back(px[i]);
    return out;
}

float airlight_of(std::vector<float> samples) {
    const std::size_t n = samples.size();
    if (n == 0) return 1.0f;
    // Takes the value 99.5 % of the way up: 1000 samples give index 995, while 200 or fewer give
    // the largest one.
    const auto scaled = static_cast<std::size_t>(static_cast<float>(n) * 0.995f);
    const std::size_t k = std::min(n - 1, scaled);
    const auto kth = samples.begin() + static_cast<std::ptrdiff_t>(k);
    // A plain < is no valid ordering once NaNs are present; the integer keys order every bit
    // pattern.
    std::nth_element(samples.begin(), kth, samples.end(),
                     [](float a, float b) { return total_order_key(a) < total_order_key(b); });
    const float v = *kth;
    return std::isnan(v) ? 0.05f : std::max(v, 0.05f);
}

float frame_airlight(const raster::RgbImage& source, const SourceInfo& info, const DevelopSettings& settings,
                     const geometry::Frame& frame, std::uint32_t w, std::uint32_t h) {
    const Proxy proxy = frame_proxy(source, frame, w, h);
    // The cached proxy is shared and const, so the in-place gain needs its own copy.
    raster::RgbImage copy = *proxy;
    wb_gain(copy, wb_matrix_for(info, settings), 1.0f);
    // The source's long side in proxy pixels sets the blur, as the dark plane's does in a render.
    const double crop_w = frame.ow * (frame.crop.rect.x1 - frame.crop.rect.x0);
    // With ow 6000, oh 4000, a crop 3000 wide and w 300, s is 600 and sigma 12, however tight the
    // crop.
    const double s = std::max(frame.ow, frame.oh) * static_cast<double>(w) / crop_w;
    const double sigma = std::max(0.02 * s, 1.0);
    const raster::Plane dark = raster::gaussian(dark_plane(copy), static_cast<float>(sigma));
    return airlight_of(airlight_samples(dark));
}

std::uint64_t frame_proxy_samples() { return proxies().computations(); }

}  // namespace zorva::pipeline::local
