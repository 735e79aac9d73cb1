// 512-pixel thumbnails of many photos per second, ours next to the usual tools, same run.
//
//   ours_jpeg      200 12-megapixel JPEGs (4000 x 3000) through RenderJobs::thumb, run on 8
//                  workers as a preview build runs them (caches emptied before each round, so
//                  every job reads and decodes its file).
//   vips_jpeg      `vipsthumbnail --size 512` over the same files, 8 at a time (xargs -P 8).
//   magick_jpeg    `/usr/bin/convert FILE -thumbnail 512x512 OUT`, 8 at a time.
//   ours_dng       40 24-megapixel 14-bit DNGs (bench_raw's lossless JPEG-tiled generator) the same
//                  way as ours_jpeg.
//   libraw_dng     `dcraw_emu -h -T FILE` then `vipsthumbnail --size 512` of its TIFF, 8 at a time.
//
// Targets: ours_jpeg at least 0.8x vips_jpeg and 2x magick_jpeg; ours_dng at least 1x libraw_dng
// (compare the items_per_second columns).
//
// The photos are written once per run into a temporary folder: 20 distinct JPEGs and one DNG,
// each linked under several names (the page cache holds them after the first round for every
// contender alike).
//
//   build-*/libs/engine/bench_thumbnails
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dng24.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/codecs/jpeg_par.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/preview/cache.h"
#include "zorva/engine/render/jobs.h"

namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace ze = zorva::engine;

constexpr std::size_t JPEGS = 200, DISTINCT_JPEGS = 20, DNGS = 40, WORKERS = 8;
constexpr std::uint32_t JPEG_W = 4000, JPEG_H = 3000;

struct Photos {
    fs::path dir;
    std::vector<fs::path> jpegs, dngs;
    ~Photos() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

std::vector<std::uint8_t> scene(std::uint32_t seed) {
    std::vector<std::uint8_t> px(std::size_t{JPEG_W} * JPEG_H * 3);
    for (std::uint32_t y = 0; y < JPEG_H; ++y)
        for (std::uint32_t x = 0; x < JPEG_W; ++x) {
            auto* p = &px[(std::size_t{y} * JPEG_W + x) * 3];
            p[0] = static_cast<std::uint8_t>(40 + 180.0 * x / JPEG_W);
            p[1] = static_cast<std::uint8_t>(128 + 90 * std::sin(0.004 * x + 0.3 * seed) * std::cos(0.003 * y));
            p[2] = static_cast<std::uint8_t>(((x / 37 + y / 41 + seed) % 7) * 30 + 20);
        }
    return px;
}

const Photos& photos() {
    static Photos p;
    static const bool made = [] {
        std::string templ = (fs::temp_directory_path() / "bench_thumbs_XXXXXX").string();
        p.dir = mkdtemp(templ.data());
        for (std::size_t i = 0; i < DISTINCT_JPEGS; ++i) {
            const auto bytes = zorva::codecs::jpeg_par::encode(scene(static_cast<std::uint32_t>(i)), JPEG_W, JPEG_H, 3,
                                                               90, 2, {})
                                   .value();
            bench::dng24::save(p.dir / ("j" + std::to_string(i) + ".jpg"), bytes);
        }
        for (std::size_t i = 0; i < JPEGS; ++i) {
            const auto name = p.dir / ("photo" + std::to_string(i) + ".jpg");
            fs::create_hard_link(p.dir / ("j" + std::to_string(i % DISTINCT_JPEGS) + ".jpg"), name);
            p.jpegs.push_back(name);
        }
        const auto& dng = bench::dng24::dng_files();
        for (std::size_t i = 0; i < DNGS; ++i) {
            const auto name = p.dir / ("raw" + std::to_string(i) + ".dng");
            fs::create_hard_link(dng.ljpeg_path(), name);
            p.dngs.push_back(name);
        }
        return true;
    }();
    (void)made;
    return p;
}

ze::Session session_of(const std::vector<fs::path>& files, const char* format, std::uint32_t w, std::uint32_t h,
                       bool raw) {
    ze::Session s = ze::Session().with_fs();
    std::uint64_t id = 1;
    for (const auto& path : files) {
        auto photo = zm::Photo::create(zm::PhotoId{id++}, zm::Source::file(path.string()), path.filename().string(),
                                       format, w, h, "2026-09-28T09:30:00");
        photo.file_size = fs::file_size(path);
        if (raw) photo.kind = zm::MediaKind::Raw;
        (void)s.library.catalog.apply(zorva::catalog::ops::AddPhoto{std::move(photo)});
    }
    return s;
}

// Every photo's 512-pixel thumbnail job, run on WORKERS threads.
void ours(benchmark::State& state, const std::vector<fs::path>& files, const char* format, std::uint32_t w,
          std::uint32_t h, bool raw) {
    ze::Session s = session_of(files, format, w, h, raw);
    for (auto _ : state) {
        state.PauseTiming();
        s.media.preview_cache()->clear();
        s.library.sources.clear_sources();
        std::deque<ze::RenderJob> queue;
        for (std::uint64_t id = 1; id <= files.size(); ++id) queue.push_back(*zorva::engine::RenderJobs{s}.thumb(zm::PhotoId{id}, 512));
        std::mutex lock;
        std::atomic<std::size_t> failed{0};
        state.ResumeTiming();
        {
            std::vector<std::jthread> workers;
            for (std::size_t n = 0; n < WORKERS; ++n)
                workers.emplace_back([&] {
                    for (;;) {
                        std::optional<ze::RenderJob> job;
                        {
                            std::lock_guard guard(lock);
                            if (queue.empty()) return;
                            job = std::move(queue.front());
                            queue.pop_front();
                        }
                        if (!std::move(*job).run().rendered) failed.fetch_add(1);
                    }
                });
        }
        if (failed.load() != 0) state.SkipWithError("a thumbnail failed");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files.size()));
}

// One shell command per file, WORKERS at a time: `script` gets the file as $0 and an output
// folder as $1.
void peer(benchmark::State& state, const std::vector<fs::path>& files, const std::vector<std::string>& tools,
          const std::string& script) {
    for (const auto& tool : tools)
        if (!fs::exists(tool)) {
            state.SkipWithError((tool + " is missing: run scripts/install-deps").c_str());
            return;
        }
    const fs::path out = photos().dir / "out";
    const fs::path list = photos().dir / "list.txt";
    {
        std::ofstream names(list);
        for (const auto& f : files) names << f.string() << '\n';
    }
    const std::string cmd = "tr '\\n' '\\0' < '" + list.string() + "' | xargs -0 -P " + std::to_string(WORKERS) +
                            " -I{} sh -c '" + script + "' {} '" + out.string() + "' > /dev/null 2>&1";
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(out, ec);
        fs::create_directories(out);
        state.ResumeTiming();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError(("failed: " + cmd).c_str());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files.size()));
}

void ours_jpeg(benchmark::State& s) { ours(s, photos().jpegs, "JPG", JPEG_W, JPEG_H, false); }
void vips_jpeg(benchmark::State& s) {
    peer(s, photos().jpegs, {"/usr/bin/vipsthumbnail"},
         "/usr/bin/vipsthumbnail --size 512 -o \"$1/$(basename \"$0\").jpg\" \"$0\"");
}
void magick_jpeg(benchmark::State& s) {
    peer(s, photos().jpegs, {"/usr/bin/convert"},
         "/usr/bin/convert \"$0\" -thumbnail 512x512 \"$1/$(basename \"$0\").jpg\"");
}
void ours_dng(benchmark::State& s) {
    ours(s, photos().dngs, "DNG", bench::dng24::kDngWidth, bench::dng24::kDngHeight, true);
}
void libraw_dng(benchmark::State& s) {
    peer(s, photos().dngs, {"/usr/bin/dcraw_emu", "/usr/bin/vipsthumbnail"},
         "/usr/bin/dcraw_emu -h -T \"$0\" && /usr/bin/vipsthumbnail --size 512 -o \"$1/$(basename \"$0\").jpg\" "
         "\"$0.tiff\" && rm -f \"$0.tiff\"");
}

BENCHMARK(ours_jpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(vips_jpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(magick_jpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ours_dng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(libraw_dng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
