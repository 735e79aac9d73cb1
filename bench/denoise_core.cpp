// The denoised-picture file on a 24 MP picture (6000 × 4000, a smooth scene with noise), in
// megapixels per second, beside bare libdeflate at level 3 on the same byte planes in the same
// strips, run the same way (all strips at once on the worker pool):
//   write          product::write: conversion to binary16, byte planes, deflate, the file
//                  written, synced and renamed, the folder synced
//   read/1         product::read at scale 1: the whole picture
//   read/4         product::read at scale 4: block means of 4 × 4
//   bare_deflate   libdeflate_deflate_compress of each strip's planes, nothing else
//   bare_inflate   libdeflate_deflate_decompress of each strip, nothing else
// The file's own work is its time beyond the bare one: write against bare_deflate, the reads
// against bare_inflate. The file lies in a folder of its own under the temporary folder.
//
//   build/bench/bench_denoise_core --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <libdeflate.h>

#include "zorva/base/parallel.h"
#include "zorva/denoise_core/product/f16.h"
#include "zorva/denoise_core/product/product.h"

namespace {

namespace product = zorva::denoise_core::product;
namespace fs = std::filesystem;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

constexpr std::size_t W = 6000, H = 4000;
constexpr double MEGAPIXELS = W * H / 1e6;

const RgbImage& picture() {
    static const RgbImage p = [] {
        zorva::raster::PixelVec<Rgb> px(W * H);
        zorva::base::par_for(H, [&](std::size_t y) {
            std::mt19937 rng(static_cast<std::uint32_t>(y));
            std::normal_distribution<float> noise(0.0f, 0.004f);
            for (std::size_t x = 0; x < W; ++x) {
                const float u = static_cast<float>(x) / W, v = static_cast<float>(y) / H;
                px[y * W + x] = Rgb{0.2f + 0.5f * u * v + noise(rng), 0.3f + 0.2f * u + noise(rng),
                                    0.1f + 0.6f * v * v + noise(rng)};
            }
        });
        return RgbImage(W, H, std::move(px));
    }();
    return p;
}

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "bench-denoise-core-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const Folder& folder() {
    static const Folder f;
    return f;
}

fs::path written() {
    static const fs::path p = [] {
        const fs::path at = folder().path / "read.bndn";
        if (!product::write(at, "bench", picture())) throw std::runtime_error("write failed");
        return at;
    }();
    return p;
}

// Each strip's six byte planes, as the file stores them before deflating.
const std::vector<std::vector<std::uint8_t>>& planes() {
    static const auto strips = [] {
        const std::size_t n = (H + 127) / 128;
        std::vector<std::vector<std::uint8_t>> out(n);
        zorva::base::par_for(n, [&](std::size_t s) {
            const std::size_t rows = std::min<std::size_t>(128, H - 128 * s), plane = W * rows;
            auto& raw = out[s];
            raw.resize(6 * plane);
            for (std::size_t i = 0; i < plane; ++i) {
                const Rgb& p = picture().pixels()[128 * s * W + i];
                const std::uint16_t c[3] = {product::to_f16(p.r), product::to_f16(p.g), product::to_f16(p.b)};
                for (std::size_t k = 0; k < 3; ++k) {
                    raw[2 * k * plane + i] = static_cast<std::uint8_t>(c[k]);
                    raw[(2 * k + 1) * plane + i] = static_cast<std::uint8_t>(c[k] >> 8);
                }
            }
        });
        return out;
    }();
    return strips;
}

// The peers' buffers, made once and filled again by every round (with their pages in place,
// as the file's reused large buffers have theirs).
struct Buffer {
    std::vector<std::uint8_t> bytes;
    std::size_t size = 0;
};

void deflate_into(std::vector<Buffer>& out) {
    const auto& raw = planes();
    zorva::base::par_for(raw.size(), [&](std::size_t s) {
        libdeflate_compressor* c = libdeflate_alloc_compressor(3);
        if (out[s].bytes.empty()) out[s].bytes.resize(libdeflate_deflate_compress_bound(c, raw[s].size()));
        out[s].size = libdeflate_deflate_compress(c, raw[s].data(), raw[s].size(), out[s].bytes.data(), out[s].bytes.size());
        libdeflate_free_compressor(c);
    });
}

void rate(benchmark::State& state) {
    state.counters["MP/s"] = benchmark::Counter(MEGAPIXELS * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_write(benchmark::State& state) {
    const RgbImage& p = picture();
    const fs::path at = folder().path / "write.bndn";
    for (auto _ : state)
        if (!product::write(at, "bench", p)) state.SkipWithError("write failed");
    rate(state);
}

void BM_read(benchmark::State& state) {
    const fs::path at = written();
    for (auto _ : state) {
        auto r = product::read(at, "bench", static_cast<std::uint64_t>(state.range(0)));
        if (!r) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(r);
    }
    rate(state);
}

void BM_bare_deflate(benchmark::State& state) {
    std::vector<Buffer> out(planes().size());
    deflate_into(out);
    for (auto _ : state) {
        deflate_into(out);
        benchmark::ClobberMemory();
    }
    rate(state);
}

void BM_bare_inflate(benchmark::State& state) {
    const auto& raw = planes();
    std::vector<Buffer> packed(raw.size()), out(raw.size());
    deflate_into(packed);
    for (std::size_t s = 0; s < raw.size(); ++s) out[s].bytes.resize(raw[s].size());
    for (auto _ : state) {
        zorva::base::par_for(packed.size(), [&](std::size_t s) {
            libdeflate_decompressor* d = libdeflate_alloc_decompressor();
            libdeflate_deflate_decompress(d, packed[s].bytes.data(), packed[s].size, out[s].bytes.data(), out[s].bytes.size(),
                                          &out[s].size);
            libdeflate_free_decompressor(d);
        });
        benchmark::ClobberMemory();
    }
    rate(state);
}

BENCHMARK(BM_write)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bare_deflate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_read)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bare_inflate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
