// A print of 4 demo photos on 4 letter pages at 300 ppi (2550 × 3300 pixels each), 16-bit,
// through Ghostscript's CMYK printer profile: time per page split into render (the photos'
// render calls), compose (the rest of the run: resizing, turning, drawing), transform (the
// colour job's page conversion), deflate and write (the PDF made in memory), and the peak
// resident set. In the same run the peers work on the same page: lcms2's tificc -w16 on it
// as a 16-bit TIFF carrying its Rec. 2020 profile, and pigz -6 -z -p 8 on the converted
// samples we deflate. Target: transform + deflate at most 1.2 × (tificc + pigz).
//
// Two cases time the whole print to a file, four such pages: as the print command and the
// print view's task run it (each page composed, converted and written before the next), and
// with every page held until the PDF is made in memory and then written. Run each alone to see
// its own peak resident set (--benchmark_filter=ToFile/job:0 and ToFile/job:1).
//
// A second case composes a 100:1 strip filling a thin cell on the same page, its render a
// synthetic one of the size asked, and reports the peak resident set (run it alone to see
// its own: --benchmark_filter=Strip).
//
//   build/libs/engine/bench_print_job
#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <sys/resource.h>
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "contest.h"
#include "zorva/base/processors.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/print/pdf_print.h"
#include "zorva/engine/print/prepared.h"
#include "zorva/engine/session.h"
#include "zorva/print/output.h"
#include "zorva/print/print_color_job.h"
#include "zorva/print/template.h"

namespace {

namespace fs = std::filesystem;
namespace pcx = zorva::print::compose;
namespace pr = zorva::print;
namespace pj = zorva::engine::print_job;
namespace pcol = zorva::print::print_color;
namespace tp = zorva::print::template_;
namespace zm = zorva::catalog::model;
using Clock = std::chrono::steady_clock;

const std::string CMYK_ICC = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double peak_rss_mib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// The page encoding as an ICC profile: Rec. 2020 primaries, D65, the Rec. 709 curve.
std::vector<std::uint8_t> page_profile() {
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}};
    const cmsFloat64Number rec709[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, rec709);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    cmsFreeToneCurve(curve);
    return bytes;
}

bool write_tiff(const fs::path& path, const zorva::print::PageRaster& page,
                const std::vector<std::uint8_t>& profile) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64);
    TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(profile.size()), profile.data());
    bool ok = true;
    for (std::uint32_t y = 0; y < page.height && ok; ++y)
        ok = TIFFWriteScanline(t, const_cast<std::uint16_t*>(page.pixels.data() + std::size_t{y} * page.width * 3), y) >= 0;
    TIFFClose(t);
    return ok;
}

tp::PrintSettings cmyk_letter() {
    tp::PrintSettings s;
    s.job.ppi = 300;
    s.job.color.profile = pcol::PrintProfile::icc(CMYK_ICC);
    s.job.color.sixteen_bit = true;
    return s;
}

void BM_FilledStrip(benchmark::State& state) {
    zorva::engine::Session session;
    zorva::engine::demo::load(session);
    auto settings = cmyk_letter();
    settings.layout.style = zorva::print::layout::Style::CustomPackage;
    settings.layout.cells = {{1, 0, {0.5, 0.5, 0.5, 10}, std::nullopt}};
    settings.layout.next_id = 2;
    settings.image.zoom_to_fill = true;
    for (auto _ : state) {
        auto prepared = pj::prepare(session, settings, std::vector<zm::PhotoId>{{1}});
        if (!prepared) return state.SkipWithError(prepared.error().message().c_str());
        // The demo photo is 3:2; the strip's render is made here at the size a 100:1 photo asks.
        auto& item = prepared->items[0];
        const auto [w, h] = pj::capped_render_size(300000, 3000, 2550ull * 3300);
        item.render_width = w;
        item.render_height = h;
        item.render = [w, h]() -> pj::RenderOutcome {
            zorva::pipeline::output::DeepImage deep;
            std::vector<std::uint16_t> v(w * h * 3);
            for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint16_t>(i * 31);
            deep.samples = std::move(v);
            deep.width = w;
            deep.height = h;
            deep.space = zorva::pipeline::output::OutputSpace::Rec2020;
            return deep;
        };
        auto pages = std::move(*prepared).run([](std::size_t, std::string_view) { return true; });
        if (!pages) return state.SkipWithError(pages.error().message().c_str());
        benchmark::DoNotOptimize(pages->data());
    }
    state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_FilledStrip)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PrintFourCmykPages(benchmark::State& state) {
    zorva::engine::Session session;
    zorva::engine::demo::load(session);
    const auto settings = cmyk_letter();
    const std::vector<zm::PhotoId> ids{{1}, {2}, {3}, {4}};
    const fs::path dir = fs::temp_directory_path() / ("zorva-bench-print-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const auto profile = page_profile();
    {
        std::FILE* f = std::fopen((dir / "page.icc").c_str(), "wb");
        std::fwrite(profile.data(), 1, profile.size(), f);
        std::fclose(f);
    }
    double render = 0, compose = 0, transform = 0, deflate = 0, write = 0, tificc = 0, pigz = 0;
    std::size_t pages_done = 0;
    for (auto _ : state) {
        auto prepared = pj::prepare(session, settings, ids);
        if (!prepared) return state.SkipWithError(prepared.error().message().c_str());
        double rendering = 0;
        for (auto& item : prepared->items)
            item.render = [inner = std::move(item.render), &rendering]() mutable {
                const auto start = Clock::now();
                auto out = inner();
                rendering += seconds_since(start);
                return out;
            };
        auto start = Clock::now();
        auto pages = std::move(*prepared).run([](std::size_t, std::string_view) { return true; });
        if (!pages) return state.SkipWithError(pages.error().message().c_str());
        compose += seconds_since(start) - rendering;
        render += rendering;

        auto job = pcol::PrintColorJob::create(settings.job.color);
        if (!job) return state.SkipWithError(job.error().message().c_str());
        std::vector<pcol::PageOut> out;
        std::vector<std::uint8_t> first_samples;
        for (const auto& page : *pages) {
            start = Clock::now();
            auto image = job->page_image(page.width, page.height, page.pixels);
            transform += seconds_since(start);
            if (!image) return state.SkipWithError(image.error().message().c_str());
            if (first_samples.empty()) first_samples = image->data;
            start = Clock::now();
            auto packed = std::move(*image).deflated();
            deflate += seconds_since(start);
            if (!packed) return state.SkipWithError(packed.error().message().c_str());
            out.emplace_back(std::pair{page.width / 300.0 * 72, page.height / 300.0 * 72}, std::move(*packed));
        }
        start = Clock::now();
        auto pdf = std::move(*job).pdf(std::move(out), "bench");
        write += seconds_since(start);
        if (!pdf) return state.SkipWithError(pdf.error().message().c_str());
        pages_done += pages->size();

        // The peers, on the first page and its converted samples.
        state.PauseTiming();
        if (!write_tiff(dir / "page.tif", (*pages)[0], profile)) return state.SkipWithError("the page TIFF");
        {
            std::FILE* f = std::fopen((dir / "samples.bin").c_str(), "wb");
            std::fwrite(first_samples.data(), 1, first_samples.size(), f);
            std::fclose(f);
        }
        const auto lcms = bench::contest::run({"tificc", "-w16", "-t0", "-b", "-i", (dir / "page.icc").string(), "-o",
                                               CMYK_ICC, (dir / "page.tif").string(), (dir / "cmyk.tif").string()},
                                              zorva::base::usable_processors());
        const auto zip = bench::contest::run({"pigz", "-6", "-z", "-p", "8", "-c", (dir / "samples.bin").string()},
                                             zorva::base::usable_processors());
        if (!lcms.ok || !zip.ok) return state.SkipWithError("tificc or pigz failed (scripts/install-deps)");
        tificc += lcms.seconds;
        pigz += zip.seconds;
        state.ResumeTiming();
    }
    fs::remove_all(dir);
    const double n = static_cast<double>(pages_done), runs = static_cast<double>(state.iterations());
    state.counters["render_ms_per_page"] = render / n * 1000;
    state.counters["compose_ms_per_page"] = compose / n * 1000;
    state.counters["transform_ms_per_page"] = transform / n * 1000;
    state.counters["deflate_ms_per_page"] = deflate / n * 1000;
    state.counters["write_ms_per_page"] = write / n * 1000;
    state.counters["tificc_ms_per_page"] = tificc / runs * 1000;
    state.counters["pigz_ms_per_page"] = pigz / runs * 1000;
    state.counters["ours_over_peers"] = (transform + deflate) / n / ((tificc + pigz) / runs);
    state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_PrintFourCmykPages)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

// Arg 0: every page held, the PDF made in memory, then written; 1: the print job.
void BM_PrintFourCmykPagesToFile(benchmark::State& state) {
    zorva::engine::Session session;
    zorva::engine::demo::load(session);
    const auto settings = cmyk_letter();
    const std::vector<zm::PhotoId> ids{{1}, {2}, {3}, {4}};
    const fs::path dir = fs::temp_directory_path() / ("zorva-bench-print-file-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "print.pdf").string();
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        if (state.range(0) == 1) {
            auto job = pj::prepare_pdf_print(session, path, settings, ids);
            if (!job) return state.SkipWithError(job.error().message().c_str());
            auto printed = std::move(*job).run({});
            if (!printed) return state.SkipWithError(printed.error().message().c_str());
            bytes = printed->bytes;
            continue;
        }
        auto prepared = pj::prepare(session, settings, ids);
        if (!prepared) return state.SkipWithError(prepared.error().message().c_str());
        auto pages = std::move(*prepared).run({});
        if (!pages) return state.SkipWithError(pages.error().message().c_str());
        auto pdf = pr::output::write(*pages, settings.job.color, "bench");
        if (!pdf) return state.SkipWithError(pdf.error().message().c_str());
        const std::string_view text(reinterpret_cast<const char*>(pdf->data()), pdf->size());
        if (auto written = zorva::engine::export_::write_with(path, text, true); !written)
            return state.SkipWithError(written.error().message.c_str());
        bytes = pdf->size();
    }
    fs::remove_all(dir);
    state.counters["s_per_page"] = benchmark::Counter(4.0 * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["pdf_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_PrintFourCmykPagesToFile)
    ->ArgName("job")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
