// The render driver, and whole developments against other raw developers.
//
// 1. Full develop of a synthetic 24 MP 14-bit DNG (the colour chart of the quality test,
//    with sensor noise, written by our DNG writer) to a 16-bit TIFF: bench_develop_raw against
//    dcraw_emu -q 3 -6 -T, rawtherapee-cli -Y -d -b16 -t and darktable-cli (16-bit TIFF), at
//    8 and at 2 processors. Every contestant is a child process; wall time and peak resident
//    set come from wait4. Targets: wall time at most dcraw_emu's, peak RSS at most 0.9 of the
//    lower of rawtherapee-cli's and darktable-cli's.
// 2. A 2560 px JPEG preview of the same file: ours (half-size binned development) against
//    darktable-cli --width 2560 --height 2560. Target: at most 0.15 of darktable-cli's time.
//    The figures of 1 and 2 are printed side by side at the end, with our stages.
// 3. In process: a display re-render at 2560 × 1707 with a warm StageCache
// after an exposure change (every iteration moves the exposure, so the sample, white
// balance and noise reduction and the planes come from the cache; prepare's masks, finish
// and the histogram run). Settings: a raw photo's starting ones (sharpening, colour noise
// reduction), the same with clarity (one more cached plane), and the busy set of
// bench_finish (four radial masks, curves, grading, grain).
//
// Counters: ms, the best re-render; x_memcpy, that time over the best parallel memcpy of
// the bytes the finish stage reads (noise-reduced image, planes, mask alphas) and writes,
// run right after each re-render. Best runs, because other work on a shared machine only
// ever adds time. Target: the defaults within 16 ms on 8 cores (threads:8; threads:0 is all
// of them, threads:1 one, timed by its CPU time).
//
//   build/libs/pipeline/bench_render --benchmark_min_time=2
//   build/libs/pipeline/bench_render --benchmark_filter=Contest      (1 and 2 only)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zorva/develop/document.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/render.h"
#include "zorva/pipeline/source.h"
#include "zorva/raw/dngwrite.h"

#include "busy_settings.h"
#include "colour_chart.h"
#include "contest.h"
#include "timing.h"

using namespace zorva::pipeline;
using namespace zorva::develop::settings;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;
using bench::busy;

namespace {

// A 10 MP linear source, so that the 2560 × 1707 render is a reduction, as from a photo.
std::shared_ptr<const RgbImage> source() {
    static const auto image = std::make_shared<const RgbImage>(RgbImage::from_fn(3888, 2592, [](std::size_t x, std::size_t y) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        return Rgb{0.3f + 0.28f * std::sin(fx / 70.0f + fy / 110.0f), 0.25f + 0.2f * std::cos(fy / 50.0f),
                   0.2f + 0.18f * std::sin(fx / 40.0f - fy / 90.0f)};
    }));
    return image;
}

DevelopSettings defaults() { return DevelopSettings::for_raw(5200, 4); }

DevelopSettings with_clarity() {
    DevelopSettings d = DevelopSettings::for_raw(5200, 4);
    d.effects.clarity = 25;
    return d;
}

// The bytes the finish stage reads of a prepared render held in the cache entry.
std::size_t finish_bytes_read(const CacheEntry& e, std::size_t masks) {
    const std::size_t px = e.nr->pixel_count();
    std::size_t bytes = px * sizeof(Rgb) + px * sizeof(float);  // the image and log_l
    const auto& p = e.planes;
    if (p.base && p.base->second != p.log_l) bytes += px * sizeof(float);
    for (const auto* slot : {&p.clarity, &p.texture, &p.sharpen})
        if (*slot) bytes += px * sizeof(float);
    if (p.dark) bytes += px * sizeof(float);
    if (p.chroma) bytes += px * sizeof(Rgb);
    return bytes + masks * px * sizeof(float);
}

void BM_Rerender(benchmark::State& state, const char* name, DevelopSettings (*make)()) {
    const auto image = source();
    SourceInfo info;
    info.raw = true;
    info.as_shot_temp = 5200;
    info.as_shot_tint = 4;
    DevelopSettings d = make();
    RenderRequest req;
    req.width = 2560;
    req.height = 1707;
    StageCache cache(2);
    render_cached(image, info, std::make_shared<const DevelopSettings>(d), req, &cache);  // warm
    const Plan p = plan(*image, info, std::make_shared<const DevelopSettings>(d), req);
    const auto entry = cache.lookup(p.sample_key, image);
    const std::size_t px = std::size_t{p.render_width} * p.render_height;
    int turn = 0;
    bench::timed(state, std::string(name) + ",", finish_bytes_read(*entry, d.masks.size()), px * 4, [&] {
        d.light.exposure = (++turn % 2) ? 0.3 : -0.3;
        const Rendered r = render_cached(image, info, std::make_shared<const DevelopSettings>(d), req, &cache);
        benchmark::DoNotOptimize(r.image.pixels().data());
    });
}

// ---- the develop contests ----

// The synthetic 24 MP photo: the colour chart on a 6000 x 4000 14-bit RGGB mosaic with
// sensor noise, stored by our DNG writer with lossless JPEG tiles, once per run.
struct ContestFiles {
    std::filesystem::path dir;
    std::filesystem::path dng() const { return dir / "chart24.dng"; }
    ~ContestFiles() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

const ContestFiles& contest_files() {
    static ContestFiles f;
    static const bool made = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "bench_render_XXXXXX").string();
        if (!mkdtemp(templ.data())) return false;
        f.dir = templ;
        std::filesystem::create_directories(f.dir / "home");
        const auto bytes = zorva::raw::dngwrite::write_dng(zorva_test::chart::raw_chart(6000, 4000, 6.0), {});
        if (!bytes) return false;
        std::ofstream out(f.dng(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        return static_cast<bool>(out);
    }();
    (void)made;
    return f;
}

std::string ours() { return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bench_develop_raw").string(); }

// The command line of each contestant; every output goes to `out` (dcraw_emu's beside the input).
std::vector<std::string> full_develop(const std::string& who, const ContestFiles& f, const std::string& out) {
    const std::string in = f.dng().string(), config = (f.dir / "darktable").string();
    if (who == "zorva") return {ours(), in, out};
    if (who == "dcraw_emu") return {"dcraw_emu", "-q", "3", "-6", "-T", in};
    if (who == "rawtherapee-cli") return {"rawtherapee-cli", "-Y", "-d", "-b16", "-t", "-o", out, "-c", in};
    return {"darktable-cli", in, out, "--core", "--configdir", config, "--library", ":memory:",
            "--conf", "plugins/imageio/format/tiff/bpp=16"};
}

std::vector<std::string> preview_develop(const std::string& who, const ContestFiles& f, const std::string& out) {
    const std::string in = f.dng().string(), config = (f.dir / "darktable").string();
    if (who == "zorva") return {ours(), in, out, "--preview", "2560"};
    return {"darktable-cli", in, out, "--width", "2560", "--height", "2560", "--core", "--configdir", config,
            "--library", ":memory:"};
}

struct Entry {
    double best_s = 0, peak_mib = 0;
};
// Every contest's figures of this run, printed side by side at the end.
std::map<std::string, Entry>& results() {
    static std::map<std::string, Entry> r;
    return r;
}

void remove_outputs(const ContestFiles& f) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(f.dir, ec))
        if (e.path() != f.dng() && e.is_regular_file()) std::filesystem::remove(e.path(), ec);
}

void BM_Contest(benchmark::State& state, const char* contest, const char* who) {
    const auto& f = contest_files();
    if (f.dir.empty() || !std::filesystem::exists(f.dng())) return state.SkipWithError("cannot write the 24 MP DNG");
    const bool preview = std::string(contest) == "preview";
    const auto threads = static_cast<unsigned>(state.range(0));
    const std::string out = (f.dir / (preview ? "out.jpg" : "out.tif")).string();
    const auto argv = preview ? preview_develop(who, f, out) : full_develop(who, f, out);
    const std::vector<std::string> env{"HOME=" + (f.dir / "home").string()};
    Entry e{1e30, 0};
    for (auto _ : state) {
        const auto r = bench::contest::run(argv, threads, env);
        remove_outputs(f);
        if (!r.ok) return state.SkipWithError((std::string(who) + " failed (is it installed? scripts/install-deps)").c_str());
        state.SetIterationTime(r.seconds);
        e.best_s = std::min(e.best_s, r.seconds);
        e.peak_mib = std::max(e.peak_mib, r.peak_mib);
    }
    state.counters["best_s"] = e.best_s;
    state.counters["peak_MiB"] = e.peak_mib;
    results()[std::string(contest) + "|" + who + "|" + std::to_string(threads)] = e;
}

// Our develop once more, untimed, for its stage times and resident set step by step.
std::string our_stages(bool preview) {
    const auto& f = contest_files();
    const std::string stages = (f.dir / "stages.txt").string(), log = (f.dir / "profile.txt").string();
    auto argv = preview ? preview_develop("zorva", f, (f.dir / "out.jpg").string())
                        : full_develop("zorva", f, (f.dir / "out.tif").string());
    argv.insert(argv.end(), {"--stages", stages});
    const auto r = bench::contest::run(argv, 8, {"ZORVA_PROFILE=1"}, log);
    std::ifstream a(stages), b(log);
    std::string text((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    text += std::string((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    remove_outputs(f);
    return r.ok ? text : "(our develop failed)\n";
}

void print_summary() {
    const auto& r = results();
    if (r.empty()) return;
    const auto get = [&](const std::string& k) -> const Entry* {
        const auto it = r.find(k);
        return it == r.end() ? nullptr : &it->second;
    };
    std::printf("\n%-8s %-16s %7s %9s %10s  %s\n", "contest", "program", "threads", "best s", "peak MiB", "ours against it");
    for (const auto& [key, e] : r) {
        const auto a = key.find('|'), b = key.rfind('|');
        const std::string contest = key.substr(0, a), who = key.substr(a + 1, b - a - 1), threads = key.substr(b + 1);
        std::string vs;
        if (who != "zorva")
            if (const Entry* me = get(contest + "|zorva|" + threads))
                vs = "time " + std::to_string(me->best_s / e.best_s).substr(0, 5) + "x, peak RSS " +
                     std::to_string(me->peak_mib / e.peak_mib).substr(0, 5) + "x";
        std::printf("%-8s %-16s %7s %9.2f %10.0f  %s\n", contest.c_str(), who.c_str(), threads.c_str(), e.best_s,
                    e.peak_mib, vs.c_str());
    }
    if (get("develop|zorva|8")) std::printf("\nour full develop, stage by stage (8 threads):\n%s", our_stages(false).c_str());
    if (get("preview|zorva|8")) std::printf("\nour preview, stage by stage (8 threads):\n%s", our_stages(true).c_str());
}

}  // namespace

#define RERENDER(b) b->ArgName("threads")->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond)
// On 8 threads (the target's), and on one too: its CPU time, which other programs do not inflate.
RERENDER(BENCHMARK_CAPTURE(BM_Rerender, defaults, "2560 x 1707 defaults", defaults))->Arg(8)->Arg(1);
RERENDER(BENCHMARK_CAPTURE(BM_Rerender, clarity, "2560 x 1707 clarity", with_clarity));
RERENDER(BENCHMARK_CAPTURE(BM_Rerender, busy, "2560 x 1707 busy", busy));

#define CONTEST(name, contest, who)                                                                    \
    BENCHMARK_CAPTURE(BM_Contest, name, contest, who)->ArgName("threads")->Arg(8)->Arg(2)->Iterations(3) \
        ->UseManualTime()->Unit(benchmark::kMillisecond)
CONTEST(develop_zorva, "develop", "zorva");
CONTEST(develop_dcraw_emu, "develop", "dcraw_emu");
CONTEST(develop_rawtherapee, "develop", "rawtherapee-cli");
CONTEST(develop_darktable, "develop", "darktable-cli");
CONTEST(preview_zorva, "preview", "zorva");
CONTEST(preview_darktable, "preview", "darktable-cli");

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    print_summary();
    benchmark::Shutdown();
    return 0;
}
