// A device with the render's own kernels, the real photos the kernels are checked on, and
// comparisons against the CPU twins.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gpu_fixture.h"
#include "zorva/codecs/decode.h"
#include "zorva/gpu/kernels.h"
#include "zorva/gpu/passes.h"
#include "zorva/raster/image.h"
#include "zorva/raster/resample.h"

extern const char zorva_test_source_dir[];

namespace zorva::gpu::test {

using raster::Plane;
using raster::Rgb;
using raster::RgbImage;

inline const ctx::Gpu& render_gpu() {
    static const std::optional<ctx::Gpu> gpu = [] {
        auto g = ctx::Gpu::create(backend::BUILD_BACKENDS, kernels::render_modules(), test_options());
        if (!g) ADD_FAILURE() << "no Vulkan device with the render's kernels: " << g.error();
        return g ? std::optional<ctx::Gpu>(std::move(*g)) : std::nullopt;
    }();
    if (!gpu) throw std::runtime_error("no Vulkan device to test on");
    return *gpu;
}

// The same kernels on a device that reads every input from a storage buffer, as a GPU does:
// what the render's device reads through texel buffers must give the same words.
inline const ctx::Gpu& storage_reads_gpu() {
    static const std::optional<ctx::Gpu> gpu = [] {
        testing::force_storage_reads(true);
        auto g = ctx::Gpu::create(backend::BUILD_BACKENDS, kernels::render_modules(), test_options());
        testing::force_storage_reads(false);
        if (!g) ADD_FAILURE() << "no Vulkan device with the render's kernels: " << g.error();
        return g ? std::optional<ctx::Gpu>(std::move(*g)) : std::nullopt;
    }();
    if (!gpu) throw std::runtime_error("no Vulkan device to test on");
    return *gpu;
}

inline std::vector<std::uint8_t> file_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline codecs::Decoded decoded_file(const std::filesystem::path& p) {
    const auto bytes = file_bytes(p);
    EXPECT_FALSE(bytes.empty()) << p << " is missing";
    auto d = codecs::decode(bytes, codecs::DecodeOptions{});
    if (!d) throw std::runtime_error(p.string() + ": " + d.error().message());
    return std::move(*d);
}

// Resampled to cover w × h (keeping its shape; the triangle filter adds no ringing below black),
// then the middle cut out.
inline RgbImage cut_to(const RgbImage& img, std::size_t w, std::size_t h) {
    const double k = std::max(double(w) / img.width(), double(h) / img.height());
    const auto cw = std::max<std::size_t>(w, std::size_t(std::ceil(img.width() * k)));
    const auto ch = std::max<std::size_t>(h, std::size_t(std::ceil(img.height() * k)));
    const RgbImage big = raster::resize(img, cw, ch, raster::ResampleFilter::Triangle);
    return big.crop((cw - w) / 2, (ch - h) / 2, w, h);
}

// The linear Rec. 2020 photo of libjxl-testdata, in the working space, cut to w × h.
inline RgbImage nikon(std::size_t w, std::size_t h) {
    const std::filesystem::path p = "/usr/share/libjxl-testdata/external/raw.pixls/Nikon-D300-12bit_2020_g1_dt.png";
    EXPECT_TRUE(std::filesystem::exists(p)) << "libjxl-testdata is missing: run scripts/install-deps";
    return cut_to(decoded_file(p).to_working(), w, h);
}

// Two real photos: the flat Nikon patch and a landscape of full range (the first EXIF sample).
inline std::vector<std::pair<std::string, RgbImage>> photos(std::size_t w, std::size_t h);

inline std::filesystem::path orientation_sample(int n) {
    return std::filesystem::path(zorva_test_source_dir) /
           ("tests/data/exif-samples/jpg/orientation/landscape_" + std::to_string(n) + ".jpg");
}

inline std::vector<std::pair<std::string, RgbImage>> photos(std::size_t w, std::size_t h) {
    std::vector<std::pair<std::string, RgbImage>> out;
    out.emplace_back("nikon", nikon(w, h));
    out.emplace_back("landscape", cut_to(decoded_file(orientation_sample(1)).to_working(), w, h));
    return out;
}

inline std::span<const float> floats(const RgbImage& img) {
    return {&img.pixels().data()->r, 3 * img.pixels().size()};
}
inline std::span<const float> floats(const Plane& p) { return {p.pixels().data(), p.pixels().size()}; }

inline ctx::Buf upload(const RgbImage& img, const ctx::Gpu& gpu = render_gpu()) { return gpu.upload(floats(img)); }
inline ctx::Buf upload(const Plane& p, const ctx::Gpu& gpu = render_gpu()) { return gpu.upload(floats(p)); }

inline Plane plane_of(std::size_t w, std::size_t h, std::vector<float> v) {
    return Plane(w, h, raster::PixelVec<float>(v.begin(), v.end()));
}

// The luminance plane of a photo: what the filters run on.
inline Plane lum_plane(const RgbImage& img) {
    return img.map([](const Rgb& c) { return std::log2(std::max(0.2627f * c.r + 0.678f * c.g + 0.0593f * c.b, 1e-7f) / 0.18f); });
}

inline double range_of(std::span<const float> v) {
    if (v.empty()) return 0;
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return std::max(double(*hi) - double(*lo), 1e-30);
}

// Largest |gpu − cpu|, and where.
struct Worst {
    double diff = 0;
    std::size_t at = 0;
};
inline Worst worst(std::span<const float> gpu, std::span<const float> cpu) {
    Worst w;
    for (std::size_t i = 0; i < std::min(gpu.size(), cpu.size()); ++i) {
        const double d = std::abs(double(gpu[i]) - double(cpu[i]));
        if (!(d <= w.diff)) w = {std::isnan(d) ? INFINITY : d, i};
    }
    return w;
}

// What rounding is measured against: the data's spread, or its level where the level is larger
// (sums of a flat patch round with its level, not its spread).
inline double scale_of(std::span<const float> v) {
    double m = 0;
    for (float x : v)
        if (std::isfinite(x)) m = std::max(m, std::abs(double(x)));
    return std::max(range_of(v), m);
}

// max |gpu − cpu| within `share` of the input's scale.
inline void expect_within(std::span<const float> gpu, std::span<const float> cpu, double share, double scale,
                          const std::string& what) {
    ASSERT_EQ(gpu.size(), cpu.size()) << what;
    const Worst w = worst(gpu, cpu);
    EXPECT_LE(w.diff, share * scale) << what << ": at " << w.at << " gpu " << gpu[w.at] << " cpu " << cpu[w.at]
                                     << " (scale " << scale << ", " << w.diff / scale << " of it)";
}

// |gpu − cpu| ≤ rel·|cpu| + abs everywhere.
inline void expect_elementwise(std::span<const float> gpu, std::span<const float> cpu, const std::string& what,
                               double rel = 2e-6, double abs = 1e-7) {
    ASSERT_EQ(gpu.size(), cpu.size()) << what;
    std::size_t bad = 0, first = 0;
    for (std::size_t i = 0; i < cpu.size(); ++i) {
        const double d = std::abs(double(gpu[i]) - double(cpu[i]));
        const bool same_nan = std::isnan(gpu[i]) && std::isnan(cpu[i]);
        if (!same_nan && !(d <= rel * std::abs(double(cpu[i])) + abs)) {
            if (bad++ == 0) first = i;
        }
    }
    EXPECT_EQ(bad, 0u) << what << ": first at " << first << " gpu " << gpu[first] << " cpu " << cpu[first];
}

inline void expect_exact(std::span<const float> gpu, std::span<const float> cpu, const std::string& what) {
    ASSERT_EQ(gpu.size(), cpu.size()) << what;
    std::size_t bad = 0, first = 0;
    for (std::size_t i = 0; i < cpu.size(); ++i) {
        if (std::bit_cast<std::uint32_t>(gpu[i]) != std::bit_cast<std::uint32_t>(cpu[i]) && bad++ == 0) first = i;
    }
    EXPECT_EQ(bad, 0u) << what << ": first at " << first << " gpu " << gpu[first] << " cpu " << cpu[first];
}

// The render's scope with a clean failure record; a failure left at the end fails the test.
class RenderRun {
public:
    explicit RenderRun(const ctx::Gpu& gpu = render_gpu()) : scope_(gpu), cx_(gpu) { ctx::clear_failure(); }
    ~RenderRun() {
        const auto f = ctx::take_failure();
        EXPECT_FALSE(f) << (f ? f->message : "");
    }
    passes::Cx& cx() { return cx_; }
    std::vector<float> read(const ctx::Buf& b) { return cx_.read<float>(b, b.len()); }

private:
    ctx::RenderScope scope_;
    passes::Cx cx_;
};

}  // namespace zorva::gpu::test
