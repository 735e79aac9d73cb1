// The disk thumbnail cache against the bare work it wraps, on the same 512 px pictures in the
// same run: put beside encode-and-write, get beside read-and-decode, in files per second of the
// thread's processor time (and of wall-clock time). The cache's own work (folders, temporary
// file and rename, the size tally, the header check) should add at most 20 %
// (cache_extra_pct).
//
// The preview cache over such a folder shared by several threads, as render workers share it:
//   ConcurrentHitsAndFills  each thread asks for pictures of a working set of 32 (memory hits,
//                           and disk hits for those the memory level, 8 pictures large, dropped)
//                           and fills a new one every fourth time; items per second of all
//                           threads together (misses: working-set pictures the disk budget
//                           had pruned, stored again).
//   ClearWhileFilling       clear() as the UI thread calls it, with 2,000 thumbnails on disk
//                           and four threads filling, 100 pictures each: the time until it
//                           returns (and, as deleted_ms, until its background deletion is
//                           through, waited for before the next run).
//
// Disk: every folder is below one scratch folder that a watcher process deletes however the
// run ends; the caches have a budget of 64 MiB, and a run stops once the scratch folder holds
// more than 512 MiB (about 20 MB are written at a time).

#include <fcntl.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "scratch_dir.h"

#include "zorva/codecs/jpeg.h"
#include "zorva/codecs/jpeg_encode.h"
#include "zorva/preview/cache.h"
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

constexpr std::uint64_t DISK_BUDGET = std::uint64_t{64} << 20;
constexpr std::uint64_t SCRATCH_CAP = std::uint64_t{512} << 20;

struct Setup {
    bench::ScratchDir scratch{"zorva-bench-preview"};
    fs::path dir = scratch.path();
    std::vector<Rgba8Image> pictures;
    std::vector<Hash128> keys;

    Setup() {
        for (std::uint32_t i = 0; i < PICTURES; ++i) {
            pictures.push_back(picture(i));
            keys.push_back(Hash128{{0x9e3779b97f4a7c15ULL * (i + 1), 0xc2b2ae3d27d4eb4fULL * (i + 7)}});
        }
        fs::create_directories(dir / "bare");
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
    DiskCache cache(s.dir / "thumbs", DISK_BUDGET);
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
    DiskCache cache(s.dir / "thumbs", DISK_BUDGET);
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

using zorva::preview::PreviewCache;
using zorva::preview::SharedImage;

Hash128 fill_key(std::size_t n) { return Hash128{{0x51afd7ed558ccd1dULL * (n + 3), 0xd6e8feb86659fd93ULL ^ n}}; }

std::vector<SharedImage> shared_pictures() {
    std::vector<SharedImage> out;
    for (const auto& p : setup().pictures) out.push_back(std::make_shared<const Rgba8Image>(p));
    return out;
}

// A new folder below the setup's for each run.
fs::path fresh_folder(const std::string& name) {
    const fs::path folder = setup().dir / name;
    std::error_code ec;
    fs::remove_all(folder, ec);
    return folder;
}

void BM_ConcurrentHitsAndFills(benchmark::State& state) {
    static std::shared_ptr<PreviewCache> cache;
    static std::vector<SharedImage> pictures;
    auto& s = setup();
    if (state.thread_index() == 0) {
        pictures = shared_pictures();
        const std::size_t cost = zorva::preview::image_cost(*pictures[0]);
        cache = PreviewCache::with_disk(8 * cost, fresh_folder("concurrent"), DISK_BUDGET);
        for (std::size_t i = 0; i < PICTURES; ++i) cache->put_at(0, s.keys[i], pictures[i]);
    }
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 7919;
    std::int64_t misses = 0;
    for (auto _ : state) {
        if (i % 4 == 3) {
            cache->put_at(0, fill_key(i), pictures[i % PICTURES]);
            if (state.thread_index() == 0 && i % 1024 == 3) s.scratch.stop_above(SCRATCH_CAP);
        } else if (auto hit = cache->get_at(0, s.keys[i % PICTURES])) {
            benchmark::DoNotOptimize(hit->pixels().data());
        } else {
            // Pruned from the disk to keep its budget: stored again, as a render would.
            ++misses;
            cache->put_at(0, s.keys[i % PICTURES], pictures[i % PICTURES]);
        }
        ++i;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["misses"] = benchmark::Counter(static_cast<double>(misses), benchmark::Counter::kAvgThreads);
    if (state.thread_index() == 0) {
        cache.reset();
        pictures.clear();
        std::error_code ec;
        fs::remove_all(s.dir / "concurrent", ec);
    }
}

void BM_ClearWhileFilling(benchmark::State& state) {
    constexpr std::size_t FILES = 2000;
    const auto pictures = shared_pictures();
    const Rgba8Image small = Rgba8Image::from_fn(64, 43, [](std::size_t x, std::size_t y) {
        return Rgba8{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5), 90, 255};
    });
    std::size_t run = 0;
    double deleted_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = fresh_folder("clear");
        {
            zorva::preview::disk::DiskCache disk(folder, DISK_BUDGET);
            for (std::size_t i = 0; i < FILES; ++i) disk.put(fill_key(i), small);
        }
        const auto cache = PreviewCache::with_disk(8 * zorva::preview::image_cost(*pictures[0]), folder, DISK_BUDGET);
        std::atomic<bool> stop{false};
        std::vector<std::thread> fillers;
        for (std::size_t t = 0; t < 4; ++t)
            fillers.emplace_back([&, t] {
                for (std::size_t i = 0; i < 100 && !stop; ++i)
                    cache->put_at(cache->generation(), fill_key(1'000'000 * (t + 1) + i), pictures[(i + t) % PICTURES]);
            });
        // Let every filler be inside a write.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        state.ResumeTiming();
        const auto cleared = std::chrono::steady_clock::now();
        cache->clear();
        state.PauseTiming();
        stop = true;
        for (auto& f : fillers) f.join();
        // The old files go before the next run writes more.
        while (cache->disk()->clearing()) {
            if (std::chrono::steady_clock::now() - cleared > std::chrono::minutes(1)) {
                state.SkipWithError("the background deletion took more than a minute");
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        deleted_ms = std::max(deleted_ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - cleared).count());
        setup().scratch.stop_above(SCRATCH_CAP);
        ++run;
        state.ResumeTiming();
    }
    state.counters["runs"] = static_cast<double>(run);
    state.counters["deleted_ms"] = deleted_ms;
    std::error_code ec;
    fs::remove_all(setup().dir / "clear", ec);
}

BENCHMARK(BM_PutBesideEncodeAndWrite)->Unit(benchmark::kMicrosecond)->MinTime(4.0);
BENCHMARK(BM_GetBesideReadAndDecode)->Unit(benchmark::kMicrosecond)->MinTime(4.0);
BENCHMARK(BM_ConcurrentHitsAndFills)->Threads(1)->Threads(4)->Threads(8)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClearWhileFilling)->Iterations(12)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
