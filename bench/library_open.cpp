// Opening a library built the way users have them, beside reading its snapshot's bytes.
//
// 100,000 and 500,000 photos: about a third carry a develop document of their own (a
// varied exposure and tone curve, a crop, a brush mask of a few strokes, some a second
// radial mask), the rest the neutral one; each photo has two to five keywords from a few
// hundred, one in twenty sits in a stack of three, and a few hundred albums hold about a
// quarter of the photos. A 2,000-record log of ratings follows the snapshot.
//
// Each round reads the snapshot's bytes (one plain read loop; the store's own read of it,
// with a warm page cache, is beside it) and opens the library twice: once after the page
// cache dropped the folder's files (fsync, then posix_fadvise DONTNEED) and once with it
// warm, so each ratio compares runs made under the same load; the warm open's processor
// time (all threads) is beside it. Peak memory is the process's peak resident size during
// the open; memory per photo is the resident growth the opened catalog keeps, over the
// photos. The warm open is then followed by the query index's build, as a session starts it
// once the catalog is open: the "indexed" counters give the open with it (its time, its
// ratio to the warm read, the peak and the memory kept with the index).
//
// The libraries are built in a child process, so that building leaves nothing resident
// here. Files go to ./bench-library-files (the current folder's disk).

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "library_files.h"

namespace {

namespace fs = std::filesystem;
namespace lib = bench::library;
namespace zc = zorva::catalog;
namespace zjn = zorva::catalog::journal;
namespace zmo = zorva::catalog::model;
namespace zop = zorva::catalog::ops;
namespace zds = zorva::develop::settings;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t LOG_RECORDS = 2000;
constexpr std::uint64_t KEYWORDS = 400;
constexpr std::uint64_t ALBUMS = 300;

// A small deterministic generator: the same library on every run.
struct Rng {
    std::uint64_t s;
    std::uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    double unit() { return static_cast<double>(next() >> 11) / static_cast<double>(std::uint64_t{1} << 53); }
    double in(double lo, double hi) { return lo + (hi - lo) * unit(); }
};

zds::BrushStroke stroke(Rng& rng) {
    zds::BrushStroke s;
    const std::size_t points = 8 + rng.next() % 24;
    double x = rng.unit(), y = rng.unit();
    for (std::size_t i = 0; i < points; ++i) {
        x = std::clamp(x + rng.in(-0.02, 0.02), 0.0, 1.0);
        y = std::clamp(y + rng.in(-0.02, 0.02), 0.0, 1.0);
        s.points.push_back({x, y});
    }
    s.size = rng.in(0.01, 0.08);
    s.feather = rng.in(20, 80);
    s.flow = rng.in(30, 100);
    return s;
}

// An edited photo's document: what a photographer touches most.
zds::DevelopSettings edited_document(Rng& rng) {
    zds::DevelopSettings d;
    d.light.exposure = rng.in(-1.5, 1.5);
    d.light.contrast = rng.in(-30, 40);
    d.curve.highlights = rng.in(-40, 0);
    d.curve.shadows = rng.in(0, 40);
    d.curve.master = {{0, 0}, {0.25, rng.in(0.18, 0.3)}, {0.75, rng.in(0.7, 0.82)}, {1, 1}};
    d.crop.geometry.rect = {rng.in(0, 0.1), rng.in(0, 0.1), rng.in(0.9, 1), rng.in(0.9, 1)};
    d.crop.geometry.angle = rng.in(-2, 2);
    zds::Mask brush;
    brush.id = 1;
    zds::BrushShape shape;
    for (std::size_t i = 0, n = 2 + rng.next() % 4; i < n; ++i) shape.strokes.push_back(stroke(rng));
    brush.components.push_back({std::nullopt, zds::MaskOp::Add, false, zds::MaskShape{shape}});
    brush.adjust.exposure = rng.in(-1, 1);
    d.masks.push_back(std::move(brush));
    if (rng.next() % 3 == 0) {
        zds::Mask radial;
        radial.id = 2;
        radial.name = "Mask 2";
        zds::RadialShape r{{rng.unit(), rng.unit()}, rng.in(0.05, 0.4), rng.in(0.05, 0.4), rng.in(0, 90), 50, false};
        radial.components.push_back({std::nullopt, zds::MaskOp::Add, false, zds::MaskShape{r}});
        radial.adjust.exposure = rng.in(-1, 1);
        d.masks.push_back(std::move(radial));
    }
    return d;
}

zmo::Photo photo(std::uint64_t id, Rng& rng) {
    const std::string name = "IMG_" + std::to_string(id) + ".CR3";
    const std::string when = "2026-" + std::to_string(10 + id % 3) + "-1" + std::to_string(id % 10) + "T09:30:00";
    zmo::Photo p = zmo::Photo::create(zmo::PhotoId{id}, zmo::Source::file("/Volumes/Photos/2026/" + name), name, "CR3",
                                      6000, 4000, when);
    p.captured = when;
    p.file_size = 25000000 + rng.next() % 10000000;
    p.rating = static_cast<std::uint8_t>(rng.next() % 6);
    for (std::size_t i = 0, n = 2 + rng.next() % 4; i < n; ++i)
        p.meta.keywords.push_back("Places|Region " + std::to_string(rng.next() % KEYWORDS));
    if (rng.next() % 3 == 0) {
        p.develop = zmo::SharedSettings(edited_document(rng));
        p.edited = when;
    }
    return p;
}

bool build(const fs::path& dir, std::uint64_t photos) {
    Rng rng{0x9e3779b97f4a7c15ULL};
    zc::Catalog catalog;
    for (std::uint64_t id = 1; id <= photos; ++id)
        if (!catalog.apply(zop::AddPhoto{photo(id, rng)})) return false;
    // One photo in twenty in a stack of three.
    std::uint64_t stack = 1;
    for (std::uint64_t id = 1; id + 2 <= photos; id += 60) {
        zmo::Stack s{zmo::StackId{stack++}, {zmo::PhotoId{id}, zmo::PhotoId{id + 1}, zmo::PhotoId{id + 2}}, true};
        if (!catalog.apply(zop::AddStack{s})) return false;
    }
    // Albums of runs of photos, together about a quarter of the library.
    const std::uint64_t per_album = photos / 4 / ALBUMS;
    for (std::uint64_t a = 1; a <= ALBUMS; ++a) {
        zmo::Album album{zmo::AlbumId{a}, "Trip " + std::to_string(a)};
        const std::uint64_t first = rng.next() % (photos - per_album) + 1;
        for (std::uint64_t i = 0; i < per_album; ++i) album.photos.push_back(zmo::PhotoId{first + i});
        if (!catalog.apply(zop::AddAlbum{album})) return false;
    }
    return lib::write_snapshot(dir, catalog) && lib::write_ratings_log(dir, LOG_RECORDS, photos);
}

// The library of `photos` photos, built once per folder (a marker says it is complete).
fs::path library(std::uint64_t photos) {
    const fs::path dir = fs::current_path() / "bench-library-files" / std::to_string(photos);
    if (fs::exists(dir / "complete")) return dir;
    fs::remove_all(dir);
    fs::create_directories(dir);
    const pid_t child = fork();
    if (child == 0) _exit(build(dir, photos) ? 0 : 1);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    std::ofstream(dir / "complete") << "built\n";
    return dir;
}

// The page cache drops the file's pages (written back first, so that all of them can go).
void drop_cached(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fsync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void drop_library(const fs::path& dir) {
    drop_cached(dir / "catalog.snap");
    drop_cached(dir / "catalog.log");
}

// The snapshot's bytes read the plain way, one read loop into one buffer: the measure the
// open is held to, kept apart from the store's own reading, which may get quicker.
std::string plain_read(const fs::path& file) {
    std::string out;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    out.reserve(fs::file_size(file) + 64);
    std::size_t filled = 0;
    for (;;) {
        ssize_t n = 0;
        out.resize_and_overwrite(out.capacity(), [&](char* data, std::size_t size) {
            n = ::read(fd, data + filled, size - filled);
            return filled + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
        });
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
        if (filled == out.capacity()) out.reserve(out.capacity() * 2);
    }
    ::close(fd);
    return out;
}

// A field of /proc/self/status in kB, as bytes.
double status_bytes(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) * 1024;
    return 0;
}

// Starts a new peak of resident memory at the current size.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The process's processor time so far (every thread, user and system), in milliseconds: on
// a loaded machine it says what the open cost where its wall time cannot.
double cpu_ms() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

void BM_OpenLibrary(benchmark::State& state) {
    const auto photos = static_cast<std::uint64_t>(state.range(0));
    const fs::path dir = library(photos);
    if (dir.empty()) {
        state.SkipWithError("building the library failed");
        return;
    }
    double best_store_read = 1e300, best_cold_read = 1e300, best_warm_read = 1e300, best_cold_open = 1e300, best_warm_open = 1e300;
    double peak = 0, per_photo = 0, best_warm_cpu = 1e300;
    double best_index = 1e300, best_indexed_open = 1e300, peak_indexed = 0, per_photo_indexed = 0;
    for (auto _ : state) {
        drop_library(dir);
        auto t0 = Clock::now();
        // One copy held at a time: at 500,000 photos each is 2.5 GB.
        {
            auto bytes = plain_read(dir / "catalog.snap");
            benchmark::DoNotOptimize(bytes);
            best_cold_read = std::min(best_cold_read, ms_since(t0));
        }
        {
            t0 = Clock::now();
            auto again = plain_read(dir / "catalog.snap");
            benchmark::DoNotOptimize(again);
            best_warm_read = std::min(best_warm_read, ms_since(t0));
        }
        {
            zc::store::FsStore store(dir);
            t0 = Clock::now();
            auto bytes = store.read("catalog.snap");
            benchmark::DoNotOptimize(bytes);
            best_store_read = std::min(best_store_read, ms_since(t0));
        }
        for (const bool cold : {true, false}) {
            if (cold) drop_library(dir);
            malloc_trim(0);  // what the last round freed leaves the resident size
            const double before = status_bytes("VmRSS");
            reset_peak();
            const double cpu0 = cpu_ms();
            t0 = Clock::now();
            auto opened = zjn::Journal::open(std::make_unique<zc::store::FsStore>(dir));
            const double ms = ms_since(t0);
            if (!cold) best_warm_cpu = std::min(best_warm_cpu, cpu_ms() - cpu0);
            if (!opened || opened->report.replayed != LOG_RECORDS || opened->catalog.photos().size() != photos) {
                state.SkipWithError(opened ? "open: wrong counts" : ("open failed: " + opened.error().message()).c_str());
                return;
            }
            (cold ? best_cold_open : best_warm_open) = std::min(cold ? best_cold_open : best_warm_open, ms);
            peak = std::max(peak, status_bytes("VmHWM") - before);
            per_photo = (status_bytes("VmRSS") - before) / static_cast<double>(photos);
            if (!cold) state.SetIterationTime(ms / 1000);
            if (!cold) {
                const auto i0 = Clock::now();
                opened->catalog.build_query_index();
                const double index_ms = ms_since(i0);
                if (!opened->catalog.query_index_ready()) {
                    state.SkipWithError("the query index was not built");
                    return;
                }
                best_index = std::min(best_index, index_ms);
                best_indexed_open = std::min(best_indexed_open, ms + index_ms);
                peak_indexed = std::max(peak_indexed, status_bytes("VmHWM") - before);
                per_photo_indexed = (status_bytes("VmRSS") - before) / static_cast<double>(photos);
            }
            benchmark::DoNotOptimize(opened);
        }
    }
    state.counters["snapshot_MB"] = static_cast<double>(fs::file_size(dir / "catalog.snap")) / 1e6;
    state.counters["read_cold_ms"] = best_cold_read;
    state.counters["read_warm_ms"] = best_warm_read;
    state.counters["store_read_warm_ms"] = best_store_read;
    state.counters["open_cold_ms"] = best_cold_open;
    state.counters["open_warm_ms"] = best_warm_open;
    state.counters["open_warm_cpu_ms"] = best_warm_cpu;
    state.counters["cold_ratio"] = best_cold_open / best_cold_read;
    state.counters["warm_ratio"] = best_warm_open / best_warm_read;
    state.counters["peak_open_MB"] = peak / 1e6;
    state.counters["kept_B_per_photo"] = per_photo;
    state.counters["index_build_ms"] = best_index;
    state.counters["indexed_open_warm_ms"] = best_indexed_open;
    state.counters["indexed_warm_ratio"] = best_indexed_open / best_warm_read;
    state.counters["indexed_peak_open_MB"] = peak_indexed / 1e6;
    state.counters["indexed_kept_B_per_photo"] = per_photo_indexed;
}

BENCHMARK(BM_OpenLibrary)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
