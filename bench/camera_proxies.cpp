// The fit proxies of a 24-megapixel raw (6000 x 4000, 14-bit RGGB) with a full-size JPEG
// preview (quality 90), beside their two floors measured in the same run: the binning at
// factor 16 and the preview's decode with the 384 x 384 hint. Target: proxies within 1.3x of
// the two floors' sum.

#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "dng24.h"
#include "zorva/codecs/decode.h"
#include "zorva/codecs/encode_jpeg.h"
#include "zorva/engine/develop/camera_preview/proxies.h"
#include "zorva/engine/files/preview.h"
#include "zorva/raw/probe.h"

namespace {

namespace cp = zorva::engine::camera_preview;

// Paints a synthetic full-size picture and encodes it at quality 90. The wave in red, its inverse
// in green and the fine pattern in blue give the coder both smooth areas and detail, and the
// result is the same pixels on every run.
std::vector<std::uint8_t> preview_jpeg() {
    const std::uint32_t w = bench::dng24::kDngWidth, h = bench::dng24::kDngHeight;
    zorva::raster::Rgba8Image img(w, h, zorva::raster::PixelVec<zorva::raster::Rgba8>(std::size_t{w} * h));
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // The product of sine and cosine stays within -1 to 1, so v runs from 38 to 218 and
            // the cast to a byte cannot overflow.
            const auto v = static_cast<std::uint8_t>(128 + 90 * std::sin(x * 0.013) * std::cos(y * 0.009));
            img(x, y) = {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>((x ^ y) & 0xFF), 255};
        }
    return zorva::codecs::encode::encode_jpeg(zorva::codecs::encode::EncodeImage::rgba8(img), 90, 2, {}).value();
}

struct Photo {
    std::vector<std::uint8_t> file;  // the DNG with the preview as its second IFD
    zorva::raw::RawImage raw;
    std::vector<std::uint8_t> jpeg;
};

// Built on the first call and then shared by the three benchmarks, which each fetch it before
// their timed loop so that the setup is not measured. The JPEG must come first, since the file
// embeds it, and the raw is decoded from the finished file.
const Photo& photo() {
    static const Photo p = [] {
        Photo out;
        out.jpeg = preview_jpeg();
        auto raw_ifd = bench::dng24::dng_ifd();
        // Compression 1 is TIFF's uncompressed: the 14-bit samples go in packed, as one strip of
        // the full height.
        raw_ifd.set(259, zorva::tiff::Value::Short{{1}});
        raw_ifd.set_image(zorva::tiff::StripData{bench::dng24::kDngHeight, {bench::dng24::packed14(bench::dng24::mosaic14())}});
        zorva::tiff::IfdBuilder preview;
        // NewSubfileType 1 marks this IFD as a reduced version of another image, which sets it
        // apart from the raw even at the same dimensions.
        preview.set(254, zorva::tiff::Value::Long{{1}});
        preview.set(256, zorva::tiff::Value::Long{{bench::dng24::kDngWidth}});
        preview.set(257, zorva::tiff::Value::Long{{bench::dng24::kDngHeight}});
        // Compression 7 is JPEG, and photometric 6 below is YCbCr with three samples per pixel.
        preview.set(259, zorva::tiff::Value::Short{{7}});
        preview.set(262, zorva::tiff::Value::Short{{6}});
        preview.set(277, zorva::tiff::Value::Short{{3}});
        preview.set_image(zorva::tiff::StripData{bench::dng24::kDngHeight, {out.jpeg}});
        out.file = zorva::tiff::TiffWriter{}.write({raw_ifd, preview}).value();
        out.raw = zorva::raw::decode(out.file).value();
        return out;
    }();
    return p;
}

zorva::raw::color::CameraTransform transform() {
    zorva::raw::color::CameraTransform t;
    t.gains = {2.0f, 1.0f, 1.5f};
    return t;
}

void BM_Proxies(benchmark::State& state) {
    const Photo& p = photo();
    for (auto _ : state) {
        auto proxies = cp::proxies(p.raw, p.file, transform(), 96, std::nullopt, 0.0);
        if (!proxies) state.SkipWithError("no proxies");
        benchmark::DoNotOptimize(proxies);
    }
}
BENCHMARK(BM_Proxies)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FloorBinning(benchmark::State& state) {
    const Photo& p = photo();
    // Factor 16 takes 6000 x 4000 down to 375 x 250, close to the 384 x 256 that a 3:2 frame fills
    // within the preview's hint.
    for (auto _ : state) benchmark::DoNotOptimize(p.raw.develop_binned(16, 0.99f));
}
BENCHMARK(BM_FloorBinning)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FloorPreviewDecode(benchmark::State& state) {
    const Photo& p = photo();
    zorva::codecs::DecodeOptions options;
    options.max_pixels = 128'000'000;
    options.fit_within = std::pair{384u, 384u};
    for (auto _ : state) benchmark::DoNotOptimize(zorva::codecs::decode(p.jpeg, options));
}
BENCHMARK(BM_FloorPreviewDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
