// A contact sheet of 1,000 source JPEGs of 2 MP (crops of libjxl-testdata's flower photo,
// made once into a cache folder) on a 2 × 5 grid: 100 A4 pages. Our "export.contactSheet"
// path (prepare, run, the PDF in memory) against ImageMagick's montage writing the same
// pages as JPEGs of quality 92 (one call per page of ten photos, labelled with their file
// names, each photo fitted into our cell's render size) joined by img2pdf. Debian's
// ImageMagick policy forbids its PDF coder, so convert cannot write the PDF itself.
// Targets: pages per second at least the peer's; file size at most 1.2 × the peer's.
//
//   build/libs/engine/bench_contact_sheet
//   ZORVA_BENCH_CACHE=/some/folder build/libs/engine/bench_contact_sheet   (where the JPEGs live)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "contest.h"
#include "zorva/base/processors.h"
#include "zorva/engine/print/contact_sheet.h"
#include "zorva/engine/files/media.h"
#include "zorva/engine/session.h"

namespace {

namespace fs = std::filesystem;
namespace ze = zorva::engine;
namespace zm = zorva::catalog::model;

// Both benchmarks take the same list of cached JPEGs, generated on first use, and time only the
// making of the sheet, not the preparation of the photos. Ours loads them into a session's catalog
// and runs the export in memory; the peer runs one montage per page and then img2pdf over the
// pages. Each leaves its speed and size in a shared Figures, and the peer prints the comparison,
// so ours has to run before it.
constexpr std::size_t PHOTOS = 1000;
// Must agree with the 2 columns and 5 rows given to the export and with montage's 2x5 tile. PHOTOS
// must stay a multiple of it, because the peer's inner loop takes ten files per page without
// checking for the end of the list.
constexpr std::size_t PER_PAGE = 10;

fs::path cache_folder() {
    const char* given = std::getenv("ZORVA_BENCH_CACHE");
    const fs::path dir = given ? fs::path(given) / "contact-sheet" : fs::temp_directory_path() / "zorva-bench-contact-sheet";
    // The static initialiser runs once per process, so the call sources() makes for each photo
    // costs only the path after the first.
    static const bool made = [&] {
        fs::create_directories(dir);
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                // Four threads each take every fourth index (thread 1 makes 1, 5, 9 and so on), so
                // no two write the same file.
                for (std::size_t i = t; i < PHOTOS; i += 4) {
                    char name[32];
                    std::snprintf(name, sizeof name, "flower%04zu.jpg", i);
                    // A file already present is kept by name alone, so changing the crop or
                    // quality below needs an emptied cache folder to take effect.
                    if (fs::exists(dir / name)) continue;
                    // 1732 × 1155 (2 MP) windows stepping over the 2268 × 1512 photo.
                    const std::string cmd = "convert /usr/share/libjxl-testdata/jxl/flower/flower.png -crop 1732x1155+" +
                                            std::to_string(i * 7 % 536) + "+" + std::to_string(i * 13 % 357) +
                                            " +repage -quality 90 '" + (dir / name).string() + "'";
                    if (std::system(cmd.c_str()) != 0) std::abort();
                }
            });
        for (auto& t : threads) t.join();
        return true;
    }();
    (void)made;
    return dir;
}

std::vector<fs::path> sources() {
    std::vector<fs::path> out;
    for (std::size_t i = 0; i < PHOTOS; ++i) {
        char name[32];
        // The name pattern must match the one in cache_folder, which creates the files.
        std::snprintf(name, sizeof name, "flower%04zu.jpg", i);
        out.push_back(cache_folder() / name);
    }
    return out;
}

struct Figures {
    double pages_per_second = 0;
    double bytes = 0;
};
// Each holds the last completed iteration of its benchmark; bytes of 0 means that it has not
// finished one.
Figures ours_figures, peer_figures;

void BM_ContactSheet(benchmark::State& state) {
    const auto files = sources();
    ze::Session session = ze::Session().with_fs();
    nlohmann::json ids = nlohmann::json::array();
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto info = session.media.prober->call(files[i].string());
        if (!info) {
            state.SkipWithError(info.error().message.c_str());
            return;
        }
        // Photo i gets id i + 1, the same number pushed to `ids` below, which is how the export
        // finds it.
        auto p = zm::Photo::create(zm::PhotoId{i + 1}, zm::Source::file(files[i].string()),
                                   files[i].filename().string(), info->format, info->width, info->height,
                                   "2026-01-01T00:00:00");
        p.file_size = info->file_size;
        if (!session.library.catalog.apply(zorva::catalog::ops::AddPhoto{std::move(p)})) std::abort();
        ids.push_back(i + 1);
    }
    const nlohmann::json params{{"ids", ids}, {"columns", 2}, {"rows", 5}};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto prepared = ze::contact_sheet::prepare(session, params);
        if (!prepared) {
            state.SkipWithError(prepared.error().message().c_str());
            return;
        }
        // run consumes the prepared job, so every iteration prepares anew and the timing covers
        // both steps.
        auto sheet = std::move(*prepared).run([](std::uint64_t, std::string_view) { return true; });
        if (!sheet) {
            state.SkipWithError(sheet.error().message().c_str());
            return;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ours_figures = {static_cast<double>(sheet->pages) / seconds, static_cast<double>(sheet->pdf.size())};
    }
    state.counters["pages_per_s"] = ours_figures.pages_per_second;
    state.counters["MiB"] = ours_figures.bytes / (1 << 20);
}

void BM_MontageImg2pdf(benchmark::State& state) {
    const auto files = sources();
    const fs::path out = fs::temp_directory_path() / "zorva-bench-contact-sheet-peer";
    for (auto _ : state) {
        // Clears any earlier output before the clock starts, so neither the clean-up nor old pages
        // affect the result.
        fs::remove_all(out);
        fs::create_directories(out);
        const auto start = std::chrono::steady_clock::now();
        // The img2pdf command grows by one page name per montage call, which keeps the pages in
        // photo order.
        std::vector<std::string> pages{"img2pdf", "-o", (out / "sheet.pdf").string()};
        for (std::size_t first = 0; first < files.size(); first += PER_PAGE) {
            char page[32];
            std::snprintf(page, sizeof page, "page%03zu.jpg", first / PER_PAGE);
            // The label option comes before the file names because montage applies it to the
            // images read after it.
            std::vector<std::string> argv{"montage", "-tile", "2x5", "-label", "%f", "-geometry", "544x278+8+24"};
            for (std::size_t i = first; i < first + PER_PAGE; ++i) argv.push_back(files[i].string());
            argv.insert(argv.end(), {"-quality", "92", (out / page).string()});
            if (!bench::contest::run(argv, zorva::base::usable_processors()).ok) {
                state.SkipWithError("montage failed");
                return;
            }
            pages.push_back((out / page).string());
        }
        if (!bench::contest::run(pages, zorva::base::usable_processors()).ok) {
            state.SkipWithError("img2pdf failed");
            return;
        }
        // Covers all the montage calls and the final join, as ours covers the whole path to a PDF.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peer_figures = {static_cast<double>(files.size() / PER_PAGE) / seconds,
                        static_cast<double>(fs::file_size(out / "sheet.pdf"))};
    }
    fs::remove_all(out);
    state.counters["pages_per_s"] = peer_figures.pages_per_second;
    state.counters["MiB"] = peer_figures.bytes / (1 << 20);
    // Skipped when ours has no result, since the ratios would mean nothing. A speed ratio above 1
    // means ours is faster; a size ratio below 1 means its file is smaller.
    if (ours_figures.bytes > 0)
        std::printf("\nours: %.2f pages/s, %.1f MiB; montage + img2pdf: %.2f pages/s, %.1f MiB "
                    "(speed %.2f x the peer's, size %.2f x)\n",
                    ours_figures.pages_per_second, ours_figures.bytes / (1 << 20), peer_figures.pages_per_second,
                    peer_figures.bytes / (1 << 20), ours_figures.pages_per_second / peer_figures.pages_per_second,
                    ours_figures.bytes / peer_figures.bytes);
}

// One iteration is already a full sheet of 100 pages, and registering ours first gives the peer
// its figures to compare with.
BENCHMARK(BM_ContactSheet)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_MontageImg2pdf)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
