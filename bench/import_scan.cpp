// An import scan of a 10,000-file tree of camera JPEGs (100 folders of 100) with the real
// prober: once with an empty probe cache, beside `find -print0 | xargs -0 -P8 cat >/dev/null`
// reading the same files in the same run (both after the tree's pages are cached), and once
// again with the cache the first scan handed back. Wall times, medians of the rounds; the
// counters "cold_over_cat" (target under 1.5) and "warm_over_cold" (target under 0.1), and
// the warm scan's parts: the expansion alone and the scan of the expanded files.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "timing.h"
#include "zorva/engine/import/scan.h"
#include "zorva/engine/session.h"

namespace {

namespace fs = std::filesystem;
namespace zi = zorva::engine::import;
using zorva::engine::Session;

constexpr int FOLDERS = 100;
constexpr int PER_FOLDER = 100;
constexpr int ROUNDS = 5;

// The tree, made once and removed at exit.
struct Tree {
    fs::path root;
    Tree() {
        std::string pattern = (fs::temp_directory_path() / "zorva-bench-scan-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        const fs::path samples = fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg";
        std::vector<fs::path> jpegs;
        for (const auto& e : fs::directory_iterator(samples))
            if (e.path().extension() == ".jpg") jpegs.push_back(e.path());
        std::sort(jpegs.begin(), jpegs.end());
        for (int f = 0; f < FOLDERS; ++f) {
            const fs::path folder = root / "DCIM" / (std::to_string(100 + f) + "CANON");
            fs::create_directories(folder);
            for (int i = 0; i < PER_FOLDER; ++i) {
                const int n = f * PER_FOLDER + i;
                fs::copy_file(jpegs[static_cast<std::size_t>(n) % jpegs.size()], folder / ("IMG_" + std::to_string(n) + ".JPG"));
            }
        }
    }
    ~Tree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

const Tree& tree() {
    static const Tree t;
    return t;
}

zi::ScanOutput scan(Session& s, zi::ProbeCache cache) {
    const std::vector<std::string> paths{tree().root.string()};
    auto input = zi::ScanInput::take(s, paths);
    input.probe_cache = std::move(cache);
    return zi::scan_with(std::move(input), paths, zi::ScanProgress{});
}

void BM_ImportScan(benchmark::State& state) {
    Session s = Session().with_fs();
    const std::string cat = "find '" + tree().root.string() + "' -type f -print0 | xargs -0 -P8 cat >/dev/null";
    if (std::system(cat.c_str()) != 0) state.SkipWithError("find | xargs cat failed");  // warms the page cache
    std::vector<double> cold, peer, warm, expand, warm_files;
    std::size_t candidates = 0;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            zi::ScanOutput first;
            cold.push_back(bench::seconds_of(false, [&] { first = scan(s, {}); }));
            candidates = first.candidates.size();
            peer.push_back(bench::seconds_of(false, [&] { benchmark::DoNotOptimize(std::system(cat.c_str())); }));
            zi::ProbeCache kept = first.probes;
            zi::ScanOutput again;  // freed outside the timing, as the first scan's output is
            warm.push_back(bench::seconds_of(false, [&] { again = scan(s, std::move(first.probes)); }));
            const std::vector<std::filesystem::path> roots{tree().root};
            zi::Expanded files;
            expand.push_back(bench::seconds_of(false, [&] { files = zi::expand(roots, std::nullopt); }));
            auto input = zi::ScanInput::take(s, {});
            input.probe_cache = std::move(kept);
            zi::ScanOutput scanned;
            warm_files.push_back(bench::seconds_of(false, [&] {
                scanned = zi::scan_files(std::move(input), files.files, zi::ScanProgress{});
            }));
        }
    }
    state.counters["files"] = static_cast<double>(candidates);
    state.counters["cold_scan_ms"] = bench::median(cold) * 1e3;
    state.counters["find_xargs_cat_ms"] = bench::median(peer) * 1e3;
    state.counters["warm_scan_ms"] = bench::median(warm) * 1e3;
    state.counters["expand_ms"] = bench::median(expand) * 1e3;
    state.counters["warm_files_ms"] = bench::median(warm_files) * 1e3;
    state.counters["cold_over_cat"] = bench::median(cold) / bench::median(peer);
    state.counters["warm_over_cold"] = bench::median(warm) / bench::median(cold);
}

BENCHMARK(BM_ImportScan)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
