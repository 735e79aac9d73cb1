// A raw's starting colour on a synthetic 24-megapixel raw (6000 x 4000, 14-bit RGGB) with a
// full-size JPEG preview (quality 90), beside RawImage::develop(0) of the same raw in the same
// run: the fit accepted at its first attempt, the worst case (every attempt refused, the
// partial fit, the spectral fallback) and the DNG tone path. Each with its proxies alone, so
// that proxies and fitting read apart. Targets: first attempt at most 0.2 x develop(0), the
// worst case at most 0.5 x.

#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "dng24.h"
#include "zorva/codecs/encode_jpeg.h"
#include "zorva/color/matrix.h"
#include "zorva/engine/develop/camera_preview/driver.h"
#include "zorva/engine/develop/camera_preview/proxies.h"
#include "zorva/engine/files/preview.h"
#include "zorva/looks/pairs.h"
#include "zorva/looks/partial.h"
#include "zorva/raw/dngwrite.h"
#include "zorva/raw/probe.h"

namespace {

namespace cp = zorva::engine::camera_preview;
namespace lk = zorva::looks;
using zorva::tiff::Value;
constexpr std::uint32_t W = bench::dng24::kDngWidth, H = bench::dng24::kDngHeight;

// Linear scene colour: colour waves with fine detail and a patch that clips on the sensor.
std::array<double, 3> scene(double u, double v, bool other) {
    const double pi = 3.14159265358979;
    if (other) std::swap(u, v);
    const double a = 0.5 + 0.5 * std::sin(2 * pi * (3 * u + 2 * v)) * std::cos(2 * pi * 5 * v);
    const double b = 0.5 + 0.5 * std::sin(2 * pi * (7 * u * v + 4 * u));
    const double fine = 0.5 + 0.5 * std::sin(2 * pi * 230 * u) * std::sin(2 * pi * 170 * v);
    if (u > 0.62 && u < 0.7 && v > 0.3 && v < 0.4) return {1.2, 1.1, 0.35 + 0.15 * fine};
    return {0.02 + 0.5 * a + 0.08 * fine, 0.03 + 0.35 * b + 0.08 * fine, 0.02 + 0.3 * (1 - a) + 0.08 * fine};
}

std::uint8_t encoded(double linear) {
    const double v = std::clamp(linear, 0.0, 1.0);
    const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(e * 255.0));
}

// The camera's rendering: a saturating matrix, a filmic tone on each channel, sRGB.
std::vector<std::uint8_t> preview_jpeg(bool other) {
    zorva::raster::Rgba8Image img(W, H, zorva::raster::PixelVec<zorva::raster::Rgba8>(std::size_t{W} * H));
    const zorva::color::Mat3 look{{1.25, -0.15, -0.1, -0.08, 1.16, -0.08, -0.03, -0.12, 1.15}};
    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x) {
            const auto c = look.apply(scene((x + 0.5) / W, (y + 0.5) / H, other));
            std::array<std::uint8_t, 3> out{};
            for (int k = 0; k < 3; ++k) {
                const double s = std::max(c[k], 0.0) * 1.6;
                out[k] = encoded(s / (s + 0.35) * 1.05);
            }
            img(x, y) = {out[0], out[1], out[2], 255};
        }
    return zorva::codecs::encode::encode_jpeg(zorva::codecs::encode::EncodeImage::rgba8(img), 90, 2, {}).value();
}

std::vector<std::uint16_t> mosaic() {
    std::vector<std::uint16_t> s(std::size_t{W} * H);
    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x) {
            const auto c = scene((x + 0.5) / W, (y + 0.5) / H, false);
            const double v = c[(y % 2) + (x % 2)];  // RGGB: 0 red, 1 green, 2 blue
            s[std::size_t{y} * W + x] = static_cast<std::uint16_t>(512.0 + std::clamp(v, 0.0, 1.0) * (16383.0 - 512.0));
        }
    return s;
}

// The mosaic with its own colour (the scene's Rec. 2020 primaries under D65) and the preview.
std::vector<std::uint8_t> file_with(const std::vector<std::uint16_t>& samples, const std::vector<std::uint8_t>& jpeg,
                                    const char* model) {
    auto raw_ifd = bench::dng24::dng_ifd();
    raw_ifd.set(259, Value::Short{{1}});
    raw_ifd.set(271, Value::Ascii{"SONY"}).set(272, Value::Ascii{model});
    raw_ifd.set(50721, Value::SRational{zorva::raw::dngwrite::srat_mat(zorva::color::REC2020.from_xyz())});
    raw_ifd.set(50778, Value::Short{{21}});
    raw_ifd.set_image(zorva::tiff::StripData{H, {bench::dng24::packed14(samples)}});
    zorva::tiff::IfdBuilder preview;
    preview.set(254, Value::Long{{1}});
    preview.set(256, Value::Long{{W}}).set(257, Value::Long{{H}});
    preview.set(259, Value::Short{{7}}).set(262, Value::Short{{6}}).set(277, Value::Short{{3}});
    preview.set_image(zorva::tiff::StripData{H, {jpeg}});
    return zorva::tiff::TiffWriter{}.write({raw_ifd, preview}).value();
}

struct Photo {
    std::vector<std::uint8_t> file;
    zorva::raw::RawImage raw;  // as decoded: the DNG with its own colour
};

enum Kind { FIRST, WORST, DNG };

const Photo& photo(Kind kind) {
    static const std::vector<Photo> photos = [] {
        const auto samples = mosaic();
        std::vector<Photo> out(3);
        out[FIRST].file = file_with(samples, preview_jpeg(false), "Camera");
        out[WORST].file = file_with(samples, preview_jpeg(true), "ILCE-7M4");
        for (Photo& p : out) {
            if (p.file.empty()) p.file = out[FIRST].file;
            p.raw = zorva::raw::decode(p.file).value();
        }
        // A maker raw carries no matrix of its own.
        for (const Kind k : {FIRST, WORST}) {
            out[k].raw.format = zorva::raw::RawFormat::Arw;
            out[k].raw.color.color_matrix1.reset();
        }
        return out;
    }();
    return photos[kind];
}

zorva::raw::color::CameraTransform transform_of(const zorva::raw::RawImage& raw) {
    return zorva::raw::color::camera_transform_of(
        raw.color, zorva::raw::color::as_shot_white_xy_of(raw.color, raw.wb_multipliers));
}

void BM_StartingColour(benchmark::State& state) {
    const Photo& p = photo(static_cast<Kind>(state.range(0)));
    std::size_t attempts = 0, looks = 0;
    const cp::AttemptFn counted = [&](const auto& raw, const auto& preview, const auto& declared, const auto& attempt) {
        ++attempts;
        return lk::fit_attempt(raw, preview, declared, attempt);
    };
    // One raw assigned afresh each time, outside the timing: its samples' memory is reused, so
    // neither the copy's page faults nor the release of 48 MB fall inside the measurement.
    auto raw = p.raw;
    for (auto _ : state) {
        state.PauseTiming();
        raw = p.raw;
        state.ResumeTiming();
        const auto start = cp::starting_colour_with(raw, p.file, std::nullopt, std::nullopt, counted);
        looks += start.look.has_value();
        benchmark::DoNotOptimize(start);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["attempts"] = static_cast<double>(attempts) / n;
    state.counters["look"] = static_cast<double>(looks) / n;
}
BENCHMARK(BM_StartingColour)
    ->ArgName("first0_worst1_dng2")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The proxies each path starts from, alone.
void BM_Proxies(benchmark::State& state) {
    const Kind kind = static_cast<Kind>(state.range(0));
    const Photo& p = photo(kind);
    const auto t = transform_of(p.raw);
    for (auto _ : state)
        benchmark::DoNotOptimize(cp::proxies(p.raw, p.file, t, 96, std::nullopt, kind == DNG ? 0.9 : 0.0));
}
BENCHMARK(BM_Proxies)->ArgName("first0_worst1_dng2")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two halves of the proxies: the embedded preview decoded at its size hint, the raw binned.
void BM_ProxyPreviewDecode(benchmark::State& state) {
    const Photo& p = photo(FIRST);
    zorva::codecs::DecodeOptions options;
    options.max_pixels = 128'000'000;
    options.fit_within = std::pair{384u, 384u};
    for (auto _ : state) benchmark::DoNotOptimize(zorva::engine::files::decode_raw_preview(p.file, options, false, 384));
}
BENCHMARK(BM_ProxyPreviewDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProxyBinning(benchmark::State& state) {
    const Photo& p = photo(FIRST);
    const std::size_t factor = lk::binning_factor(std::max(W, H));
    for (auto _ : state) benchmark::DoNotOptimize(p.raw.develop_binned(factor, 0.99f));
}
BENCHMARK(BM_ProxyBinning)->Unit(benchmark::kMillisecond)->UseRealTime();

// The fitting alone, on proxies made once: the first-attempt and the worst-case searches as
// the driver runs them, with the refit without the clipped pixels and the partial fit.
void BM_FitOnProxies(benchmark::State& state) {
    const Kind kind = static_cast<Kind>(state.range(0));
    const Photo& p = photo(kind);
    const auto px = cp::proxies(p.raw, p.file, transform_of(p.raw), 96, std::nullopt, 0.0).value();
    const auto nc = lk::without_clipped(px.raw_proxy, px.clipped);
    for (auto _ : state) {
        auto found = cp::search_ordered(px.raw_proxy, px.preview_proxy, std::nullopt);
        if (found && nc) benchmark::DoNotOptimize(lk::fit_attempt(*nc, px.preview_proxy, std::nullopt, found->second));
        if (!found && nc) found = cp::search_ordered(*nc, px.preview_proxy, std::nullopt);
        if (!found) benchmark::DoNotOptimize(lk::fit_partial_on(nc ? *nc : px.raw_proxy, px.preview_proxy));
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FitOnProxies)->ArgName("first0_worst1")->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FloorDevelop0(benchmark::State& state) {
    const Photo& p = photo(DNG);
    for (auto _ : state) benchmark::DoNotOptimize(p.raw.develop(0));
}
BENCHMARK(BM_FloorDevelop0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
