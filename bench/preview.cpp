// The disk thumbnail cache against the bare work it wraps, on the same 512 px pictures in the
// same run: put beside encode-and-write, get beside read-and-decode. Rates are files per second
// (items_per_second); the cache's own work (folders, temporary file and rename, the size tally,
// header check, widening to RGBA) should add at most 20 %.

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "zorva/codecs/jpeg.h"
#include "zorva/codecs/jpeg_encode.h"
#include "zorva/preview/disk.h"

namespace {

namespace fs = std::filesystem;
using zorva::preview::Hash128;
using zorva::preview::disk::DiskCache;
using zorva::raster::Rgba8;
using zorva::raster::Rgba8Image;

constexpr std::size_t PICTURES = 32;

// Photo-like content: smooth light, edges and fine texture with some noise.
Rgba8Image picture(std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-6.f, 6.f);
    const double f1 = 0.01 + seed * 0.003, f2 = 0.15 + seed * 0.01;
    return Rgba8Image::from_fn(512, 341, [&](std::size_t x, std::size_t y) {
        const double light = 120 + 80 * std::sin(x * f1) * std::cos(y * f1 * 1.3);
        const double texture = 25 * std::sin(x * f2 + y * 0.07) * std::sin(y * f2);
        const double edge = (x + 2 * y) % 173 < 60 ? 40 : 0;
        const auto clamp = [](double v) { return static_cast<std::uint8_t>(std::fmin(std::fmax(v, 0), 255)); };
        const double n = noise(rng);
        return Rgba8{clamp(light + texture + edge + n), clamp(light * 0.9 + texture - edge + n),
                     clamp(light * 0.7 - texture + n), 255};
    });
}

struct Setup {
    fs::path dir;
    std::vector<Rgba8Image> pictures;
    std::vector<Hash128> keys;

    Setup() {
        std::string pattern = (fs::temp_directory_path() / "zorva-bench-preview-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        for (std::uint32_t i = 0; i < PICTURES; ++i) {
            pictures.push_back(picture(i));
            keys.push_back(Hash128{{0x9e3779b97f4a7c15ULL * (i + 1), 0xc2b2ae3d27d4eb4fULL * (i + 7)}});
        }
        fs::create_directories(dir / "bare");
    }
    ~Setup() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path bare(std::size_t i) const { return dir / "bare" / (std::to_string(i) + ".jpg"); }
};

Setup& setup() {
    static Setup s;
    return s;
}

std::vector<std::uint8_t> encode(const Rgba8Image& image) {
    const auto px = image.pixels();
    auto bytes = zorva::codecs::jpeg::encode_baseline(
        {std::span(reinterpret_cast<const std::uint8_t*>(px.data()), px.size() * 4), 512, 341, 4}, 90);
    return std::move(*bytes);
}

void write_file(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::close(fd);
}

std::vector<std::uint8_t> read_file(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)));
    if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::close(fd);
    return bytes;
}

void BM_EncodeAndWrite(benchmark::State& state) {
    auto& s = setup();
    std::size_t i = 0;
    for (auto _ : state) {
        write_file(s.bare(i % PICTURES), encode(s.pictures[i % PICTURES]));
        ++i;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(i));
}

void BM_CachePut(benchmark::State& state) {
    auto& s = setup();
    DiskCache cache(s.dir / "thumbs", std::uint64_t{1} << 40);
    std::size_t i = 0;
    for (auto _ : state) {
        cache.put(s.keys[i % PICTURES], s.pictures[i % PICTURES]);
        ++i;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(i));
}

void BM_ReadAndDecode(benchmark::State& state) {
    auto& s = setup();
    for (std::size_t i = 0; i < PICTURES; ++i) write_file(s.bare(i), encode(s.pictures[i]));
    std::size_t i = 0;
    for (auto _ : state) {
        auto raw = zorva::codecs::jpeg::decode_primary(read_file(s.bare(i % PICTURES)), 3);
        benchmark::DoNotOptimize(raw);
        ++i;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(i));
}

void BM_CacheGet(benchmark::State& state) {
    auto& s = setup();
    DiskCache cache(s.dir / "thumbs", std::uint64_t{1} << 40);
    for (std::size_t i = 0; i < PICTURES; ++i) cache.put(s.keys[i], s.pictures[i]);
    std::size_t i = 0;
    for (auto _ : state) {
        auto image = cache.get(s.keys[i % PICTURES]);
        if (!image) state.SkipWithError("a thumbnail was missing");
        benchmark::DoNotOptimize(image);
        ++i;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(i));
}

BENCHMARK(BM_EncodeAndWrite)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_CachePut)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_ReadAndDecode)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_CacheGet)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
