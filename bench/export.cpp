// Export end to end, every contestant a child process (wall time and peak resident set from
// wait4), all in one run, the figures side by side at the end.
//
// 1. A synthetic 24 MP 14-bit DNG (the colour chart with sensor noise, lossless JPEG tiles)
//    to a 16-bit TIFF: our export with "tiffCompression" "None" and with the default
//    (Deflate) against dcraw_emu -q 3 -6 -T, rawtherapee-cli -Y -d -b16 -t and darktable-cli
//    (16-bit TIFF). Targets, uncompressed: wall time at most dcraw_emu's, peak RSS at most 0.9
//    of the lower of rawtherapee-cli's and darktable-cli's. Our resident set stage by stage, as
//    the export takes them (render; released: the source and the render's freed buffers given
//    back; encode, the samples given back as the file is made; bytes held) is printed after
//    the table.
// 2. 100 distinct 24 MP DNGs, made once into a cache folder, to 2048 px JPEGs, the whole
//    batch on 8 processors: our export_batch against one darktable-cli run over the folder
//    (--width 2048 --height 2048). Target: at least 2.0 × darktable-cli's photos per second.
//
//   build/libs/engine/bench_export                        (both; the cache takes ~2 GB)
//   build/libs/engine/bench_export --benchmark_filter=Tiff
//   ZORVA_BENCH_CACHE=/some/folder build/libs/engine/bench_export   (where the 100 DNGs live)
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "colour_chart.h"
#include "zorva/base/large_pages.h"
#include "zorva/base/large_pages_scope.h"
#include "contest.h"
#include "zorva/engine/export/encode.h"
#include "zorva/engine/export/prepare.h"
#include "zorva/engine/session.h"
#include "zorva/raw/dngwrite.h"
#include "zorva/engine/render/jobs.h"
#include "zorva/sysmem/allocator.h"

namespace fs = std::filesystem;
namespace ze = zorva::engine;
namespace zm = zorva::catalog::model;
using namespace zorva::engine::export_;

namespace {

constexpr std::size_t BATCH = 100;

// ---- the pictures ----

bool write_chart(const fs::path& path, double noise) {
    const auto bytes = zorva::raw::dngwrite::write_dng(zorva_test::chart::raw_chart(6000, 4000, noise), {});
    if (!bytes) return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    return static_cast<bool>(out);
}

struct Scratch {
    fs::path dir;
    ~Scratch() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

// A folder for this run: the single DNG, outputs, darktable's settings.
const Scratch& scratch() {
    static Scratch s;
    static const bool made = [] {
        std::string templ = (fs::temp_directory_path() / "bench_export_XXXXXX").string();
        if (!mkdtemp(templ.data())) return false;
        s.dir = templ;
        fs::create_directories(s.dir / "home");
        fs::create_directories(s.dir / "out");
        return write_chart(s.dir / "chart24.dng", 6.0);
    }();
    (void)made;
    return s;
}

fs::path single() { return scratch().dir / "chart24.dng"; }

// The 100 photos, kept between runs; each differs from the others by its noise level.
fs::path batch_folder() {
    const char* given = std::getenv("ZORVA_BENCH_CACHE");
    const fs::path dir = given ? fs::path(given) : fs::temp_directory_path() / "zorva-bench-export-cache";
    static const bool made = [&] {
        fs::create_directories(dir);
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (std::size_t i = t; i < BATCH; i += 4) {
                    char name[32];
                    std::snprintf(name, sizeof name, "chart%03zu.dng", i);
                    if (!fs::exists(dir / name)) write_chart(dir / name, 4.0 + 0.05 * static_cast<double>(i));
                }
            });
        for (auto& t : threads) t.join();
        return true;
    }();
    (void)made;
    return dir;
}

void clear_outputs() {
    std::error_code ec;
    fs::remove_all(scratch().dir / "out", ec);
    fs::create_directories(scratch().dir / "out", ec);
    for (const auto& e : fs::directory_iterator(scratch().dir, ec))
        if (e.is_regular_file() && e.path() != single()) fs::remove(e.path(), ec);
}

// ---- our side, run as a child of this program ----

zm::Photo photo_of(ze::Session& session, std::uint64_t id, const fs::path& path) {
    auto info = session.media.prober->call(path.string());
    if (!info) throw std::runtime_error(info.error().message);
    auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(path.string()), path.filename().string(), info->format,
                               info->width, info->height, "2026-01-01T00:00:00");
    p.file_size = info->file_size;
    p.kind = info->raw ? zm::MediaKind::Raw : zm::MediaKind::Image;
    if (info->as_shot_wb)
        p.develop = zm::SharedSettings(
            zorva::develop::settings::DevelopSettings::for_raw(info->as_shot_wb->first, info->as_shot_wb->second));
    return p;
}

void add(ze::Session& session, zm::Photo p) {
    if (!session.library.catalog.apply(zorva::catalog::ops::AddPhoto{std::move(p)}))
        throw std::runtime_error("photo refused");
}

int child_export(const std::vector<fs::path>& inputs, const fs::path& out, const std::string& params) {
    ze::Session session = ze::Session().with_fs();
    std::vector<zm::PhotoId> ids;
    for (const auto& in : inputs) {
        ids.push_back(zm::PhotoId{ids.size() + 1});
        add(session, photo_of(session, ids.back().value, in));
    }
    const ExportOptions options = ExportOptions::from_json(nlohmann::json::parse(params));
    const Destination destination = inputs.size() == 1 ? Destination{out.parent_path().string(), out.string()}
                                                       : Destination{out.string(), std::nullopt};
    const auto entries = export_batch(session, ids, options, destination, file_writer(), path_exists);
    if (!entries) {
        std::fprintf(stderr, "%s\n", entries.error().message.c_str());
        return 1;
    }
    for (const auto& e : *entries)
        if (!e.contains("path")) {
            std::fprintf(stderr, "%s\n", e.dump().c_str());
            return 1;
        }
    return 0;
}

double mib(std::uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

// Peak and current resident set of this process, in MiB.
std::pair<double, double> resident() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0, rss = 0;
    statm >> pages >> rss;
    return {static_cast<double>(u.ru_maxrss) / 1024.0, mib(rss * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)))};
}

// The TIFF export of one photo step by step, printing the resident set after each.
int child_stages(const fs::path& in, const std::string& params, const fs::path& report) {
    ze::Session session = ze::Session().with_fs();
    add(session, photo_of(session, 1, in));
    const ExportOptions options = ExportOptions::from_json(nlohmann::json::parse(params));
    const auto* photo = session.library.catalog.find_photo(zm::PhotoId{1});
    const auto [w, h] = output_size(*photo, options);
    const RenderTarget t = render_target(options);
    std::FILE* f = std::fopen(report.c_str(), "w");
    if (!f) return 1;
    const auto line = [&](const char* stage, const std::string& extra = {}) {
        const auto [peak, now] = resident();
        std::fprintf(f, "  %-12s peak %7.0f MiB, now %7.0f MiB %s\n", stage, peak, now, extra.c_str());
    };
    line("start");
    auto job = zorva::engine::RenderJobs{session}.for_export(zm::PhotoId{1}, w, h, t.space, t.kind);
    if (!job) return 1;
    // As the export does: no 8-bit picture when the file is encoded from the deep samples, and
    // the render keeps none of the buffers it frees.
    if (deep_wanted(options)) job->options.picture = false;
    auto result = [&] {
        const zorva::base::KeepNoLargeBuffers once;
        return std::move(*job).run();
    }();
    if (!result.rendered || !result.rendered->deep) return 1;
    line("render");
    // Then the source dropped and whatever else was kept given back.
    result.source.reset();
    zorva::base::release_large_buffers();
    line("released");
    // The encoder takes the samples over and gives them back strip by strip.
    const auto bytes = encode_deep_spending(std::move(*result.rendered->deep), options, std::nullopt);
    if (!bytes) return 1;
    line("encode");
    std::fprintf(f, "  %-12s %7.0f MiB of file\n", "bytes held", mib(bytes->size()));
    std::fclose(f);
    return 0;
}

// ---- the contests ----

std::string self() { return fs::read_symlink("/proc/self/exe").string(); }

const char* NONE = R"({"format":"tiff","tiffCompression":"None"})";
const char* DEFLATE = R"({"format":"tiff"})";
const char* JPEG2048 = R"({"format":"jpeg","longEdge":2048})";

std::vector<std::string> tiff_argv(const std::string& who) {
    const std::string in = single().string(), out = (scratch().dir / "out.tif").string();
    const std::string config = (scratch().dir / "darktable").string();
    if (who == "zorva") return {self(), "--child-export", NONE, out, in};
    if (who == "zorva-deflate") return {self(), "--child-export", DEFLATE, out, in};
    if (who == "dcraw_emu") return {"dcraw_emu", "-q", "3", "-6", "-T", in};
    if (who == "rawtherapee-cli") return {"rawtherapee-cli", "-Y", "-d", "-b16", "-t", "-o", out, "-c", in};
    return {"darktable-cli", in, out, "--core", "--configdir", config, "--library", ":memory:",
            "--conf", "plugins/imageio/format/tiff/bpp=16"};
}

std::vector<std::string> batch_argv(const std::string& who) {
    const fs::path folder = batch_folder();
    const std::string out = (scratch().dir / "out").string();
    if (who == "zorva") {
        std::vector<std::string> argv{self(), "--child-export", JPEG2048, out};
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".dng") files.push_back(e.path().string());
        std::sort(files.begin(), files.end());
        argv.insert(argv.end(), files.begin(), files.end());
        return argv;
    }
    return {"darktable-cli", folder.string(), out + "/$(FILE_NAME)", "--out-ext", "jpg", "--width", "2048",
            "--height", "2048", "--core", "--configdir", (scratch().dir / "darktable").string(), "--library",
            ":memory:"};
}

struct Entry {
    double best_s = 0, peak_mib = 0;
};
std::map<std::string, Entry>& results() {
    static std::map<std::string, Entry> r;
    return r;
}

void BM_Contest(benchmark::State& state, const char* contest, const char* who) {
    if (scratch().dir.empty() || !fs::exists(single())) return state.SkipWithError("cannot write the 24 MP DNG");
    const bool batch = std::string(contest) == "batch";
    const auto argv = batch ? batch_argv(who) : tiff_argv(who);
    const std::vector<std::string> env{"HOME=" + (scratch().dir / "home").string()};
    const std::string log = (scratch().dir / "log.txt").string();
    Entry e{1e30, 0};
    for (auto _ : state) {
        clear_outputs();
        const auto r = bench::contest::run(argv, 8, env, log);
        if (!r.ok) {
            std::ifstream l(log);
            const std::string text((std::istreambuf_iterator<char>(l)), std::istreambuf_iterator<char>());
            return state.SkipWithError((std::string(who) + " failed: " + text.substr(0, 300)).c_str());
        }
        state.SetIterationTime(r.seconds);
        e.best_s = std::min(e.best_s, r.seconds);
        e.peak_mib = std::max(e.peak_mib, r.peak_mib);
    }
    clear_outputs();
    state.counters["best_s"] = e.best_s;
    state.counters["peak_MiB"] = e.peak_mib;
    if (batch) state.counters["photos_per_s"] = static_cast<double>(BATCH) / e.best_s;
    results()[std::string(contest) + "|" + who] = e;
}

std::string our_stages() {
    const fs::path report = scratch().dir / "stages.txt";
    const auto r = bench::contest::run({self(), "--child-stages", NONE, report.string(), single().string()}, 8);
    std::ifstream in(report);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return r.ok ? text : "  (failed)\n";
}

void print_summary() {
    const auto& r = results();
    if (r.empty()) return;
    const auto get = [&](const std::string& k) -> const Entry* {
        const auto it = r.find(k);
        return it == r.end() ? nullptr : &it->second;
    };
    std::printf("\n%-7s %-16s %9s %10s %12s  %s\n", "contest", "program", "best s", "peak MiB", "photos/s",
                "ours against it");
    for (const auto& [key, e] : r) {
        const auto bar = key.find('|');
        const std::string contest = key.substr(0, bar), who = key.substr(bar + 1);
        const bool batch = contest == "batch";
        std::string vs;
        if (!who.starts_with("zorva"))
            if (const Entry* me = get(contest + "|zorva"))
                vs = batch ? "photos/s " + std::to_string(e.best_s / me->best_s).substr(0, 5) + "x"
                           : "time " + std::to_string(me->best_s / e.best_s).substr(0, 5) + "x, peak RSS " +
                                 std::to_string(me->peak_mib / e.peak_mib).substr(0, 5) + "x";
        std::printf("%-7s %-16s %9.2f %10.0f %12s  %s\n", contest.c_str(), who.c_str(), e.best_s, e.peak_mib,
                    batch ? std::to_string(static_cast<double>(BATCH) / e.best_s).substr(0, 6).c_str() : "",
                    vs.c_str());
    }
    if (get("tiff|zorva")) std::printf("\nour uncompressed TIFF export, resident set by stage:\n%s", our_stages().c_str());
}

}  // namespace

#define CONTEST(name, contest, who, runs)                                                              \
    BENCHMARK_CAPTURE(BM_Contest, name, contest, who)->Iterations(runs)->UseManualTime()->Unit(benchmark::kMillisecond)
CONTEST(Tiff_zorva, "tiff", "zorva", 3);
CONTEST(Tiff_zorva_deflate, "tiff", "zorva-deflate", 3);
CONTEST(Tiff_dcraw_emu, "tiff", "dcraw_emu", 3);
CONTEST(Tiff_rawtherapee, "tiff", "rawtherapee-cli", 3);
CONTEST(Tiff_darktable, "tiff", "darktable-cli", 3);
CONTEST(Batch_zorva, "batch", "zorva", 1);
CONTEST(Batch_darktable, "batch", "darktable-cli", 1);

int main(int argc, char** argv) {
    // Our export runs in a process that starts as the application's does.
    zorva::sysmem::settle_allocator();
    if (argc >= 4 && std::string(argv[1]) == "--child-export")
        return child_export(std::vector<fs::path>(argv + 4, argv + argc), argv[3], argv[2]);
    if (argc == 5 && std::string(argv[1]) == "--child-stages") return child_stages(argv[4], argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    print_summary();
    benchmark::Shutdown();
    return 0;
}
