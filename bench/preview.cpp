// The disk thumbnail cache against the bare work it wraps, on the same 512 px pictures in the
// same run: put beside encode-and-write, get beside read-and-decode, in files per second of the
// thread's processor time (and of wall-clock time). The cache's own work (folders, temporary
// file and rename, the size tally, the header check) should add at most 20 %
// (cache_extra_pct).

#include <fcntl.h>
#include <unistd.h>
#include <time.h>

#include <chrono>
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

// Seconds of processor time the calling thread has used (user and system), which other programs
// on a busy machine do not inflate; and wall-clock seconds.
struct Clocks {
    double cpu = 0;
    double wall = 0;
    static Clocks now() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return {static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9,
                std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count()};
    }
};

struct Tally {
    Clocks bare, cache;
    std::size_t files = 0;

    void add(Clocks& total, const Clocks& from, const Clocks& to) {
        total.cpu += to.cpu - from.cpu;
        total.wall += to.wall - from.wall;
    }
    void report(benchmark::State& state) const {
        const double n = static_cast<double>(files);
        state.counters["bare_files_per_s"] = n / bare.cpu;
        state.counters["cache_files_per_s"] = n / cache.cpu;
        state.counters["cache_extra_pct"] = (cache.cpu / bare.cpu - 1) * 100;
        state.counters["bare_wall_files_per_s"] = n / bare.wall;
        state.counters["cache_wall_files_per_s"] = n / cache.wall;
    }
};

// Each iteration stores one picture both ways, one after the other, so that both meet the same
// conditions.
void BM_PutBesideEncodeAndWrite(benchmark::State& state) {
    auto& s = setup();
    DiskCache cache(s.dir / "thumbs", std::uint64_t{1} << 40);
    Tally t;
    for (auto _ : state) {
        const std::size_t i = t.files++ % PICTURES;
        const Clocks a = Clocks::now();
        write_file(s.bare(i), encode(s.pictures[i]));
        const Clocks b = Clocks::now();
        cache.put(s.keys[i], s.pictures[i]);
        const Clocks c = Clocks::now();
        t.add(t.bare, a, b);
        t.add(t.cache, b, c);
    }
    t.report(state);
    state.SetItemsProcessed(static_cast<std::int64_t>(t.files));
}

// Each iteration reads one picture both ways: the bare way decodes to RGB, the cache to RGBA.
void BM_GetBesideReadAndDecode(benchmark::State& state) {
    auto& s = setup();
    DiskCache cache(s.dir / "thumbs", std::uint64_t{1} << 40);
    for (std::size_t i = 0; i < PICTURES; ++i) {
        write_file(s.bare(i), encode(s.pictures[i]));
        cache.put(s.keys[i], s.pictures[i]);
    }
    Tally t;
    for (auto _ : state) {
        const std::size_t i = t.files++ % PICTURES;
        const Clocks a = Clocks::now();
        auto raw = zorva::codecs::jpeg::decode_primary(read_file(s.bare(i)), 3);
        benchmark::DoNotOptimize(raw);
        const Clocks b = Clocks::now();
        auto image = cache.get(s.keys[i]);
        if (!image) state.SkipWithError("a thumbnail was missing");
        benchmark::DoNotOptimize(image);
        const Clocks c = Clocks::now();
        t.add(t.bare, a, b);
        t.add(t.cache, b, c);
    }
    t.report(state);
    state.SetItemsProcessed(static_cast<std::int64_t>(t.files));
}

BENCHMARK(BM_PutBesideEncodeAndWrite)->Unit(benchmark::kMicrosecond)->MinTime(4.0);
BENCHMARK(BM_GetBesideReadAndDecode)->Unit(benchmark::kMicrosecond)->MinTime(4.0);

}  // namespace

BENCHMARK_MAIN();
