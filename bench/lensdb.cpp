// The lens database over Debian's lensfun data (liblensfun-data-v1):
//   LoadDir       LensDb::load_dir of the whole folder; counter x_tokenizer: its median time
//                 over the peer's, reading the same files' bytes and running the bare XML
//                 tokenizer over them (zorva_meta's reader: markup events, each tag's
//                 attributes split into names and raw values), timed after each load; target
//                 <= 3. x_events: the same over the markup events alone (attribute text whole).
//                 x_lensfun: over lensfun's own lfDatabase::LoadDirectory of the folder, timed
//                 in the same iteration.
//   Tokenizer     that peer alone
//   LensfunLoad   lensfun's LoadDirectory alone
//   FindLens      find_lens for every model name of every profile (counter names, us_per_name)
//   LensfunFindLenses  lensfun's FindLenses (no camera) for the same names
//
//   build/libs/lensdb/bench_lensdb --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "zorva/lensdb/lensdb.h"
#include "zorva/meta/xml.h"

#if ZORVA_BENCH_LENSFUN
#include <lensfun.h>
#endif

namespace {

namespace fs = std::filesystem;
using zorva::lensdb::LensDb;

const fs::path DIR = "/usr/share/lensfun/version_1";

std::vector<fs::path> files() {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(DIR, ec))
        if (e.path().extension() == ".xml") out.push_back(e.path());
    if (out.empty()) {
        std::fprintf(stderr, "%s holds no lens database: install liblensfun-data-v1 (scripts/install-deps)\n",
                     DIR.c_str());
        std::exit(1);
    }
    std::ranges::sort(out);
    return out;
}

std::string read_all(const fs::path& p) {
    std::string bytes(fs::file_size(p), '\0');
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t got = 0;
    while (fd >= 0 && got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (fd >= 0) ::close(fd);
    bytes.resize(got);
    return bytes;
}

// The peer: every file's bytes read and tokenized (markup, and each tag's attributes into
// names and values), nothing built. With `attributes` off, the tags' attribute text is left
// whole.
std::size_t read_and_tokenize(const std::vector<fs::path>& paths, bool attributes = true) {
    namespace x = zorva::meta::xml;
    std::size_t tokens = 0;
    for (const auto& p : paths) {
        const std::string bytes = read_all(p);
        x::Reader reader(bytes, {.check_end_names = false});
        for (;;) {
            auto ev = reader.next();
            if (!ev || ev->kind == x::Kind::Eof) break;
            ++tokens;
            if (attributes && (ev->kind == x::Kind::Start || ev->kind == x::Kind::Empty)) {
                x::Attributes attrs(ev->content);
                while (attrs.next()) ++tokens;
            }
        }
    }
    return tokens;
}

template <class F>
double seconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

#if ZORVA_BENCH_LENSFUN
// Lensfun's reading of the folder; its number of lenses.
std::size_t lensfun_load() {
    lfDatabase db;
    if (!db.LoadDirectory(DIR.c_str())) return 0;
    const lfLens* const* lenses = db.GetLenses();
    std::size_t n = 0;
    while (lenses && lenses[n]) ++n;
    return n;
}
#endif

double median(std::vector<double> t) {
    std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
    return t[t.size() / 2];
}

// Each iteration times the load and then the peer, so that both see the same machine.
void LoadDir(benchmark::State& state) {
    const auto paths = files();
    std::vector<double> load, peer, events, lensfun;
    std::size_t lenses = 0, lensfun_lenses = 0;
    for (auto _ : state) {
        load.push_back(seconds([&] {
            auto loaded = LensDb::load_dir(DIR);
            lenses = loaded ? loaded->db.lenses.size() : 0;
            benchmark::DoNotOptimize(loaded);
        }));
        state.PauseTiming();
        peer.push_back(seconds([&] { benchmark::DoNotOptimize(read_and_tokenize(paths)); }));
        events.push_back(seconds([&] { benchmark::DoNotOptimize(read_and_tokenize(paths, false)); }));
#if ZORVA_BENCH_LENSFUN
        lensfun.push_back(seconds([&] { lensfun_lenses = lensfun_load(); }));
#endif
        state.ResumeTiming();
    }
    state.counters["x_tokenizer"] = median(load) / median(peer);
    state.counters["load_ms"] = median(load) * 1e3;
    state.counters["tokenizer_ms"] = median(peer) * 1e3;
    state.counters["x_events"] = median(load) / median(events);
    state.counters["lenses"] = static_cast<double>(lenses);
    if (!lensfun.empty()) {
        state.counters["lensfun_ms"] = median(lensfun) * 1e3;
        state.counters["x_lensfun"] = median(load) / median(lensfun);
        state.counters["lensfun_lenses"] = static_cast<double>(lensfun_lenses);
    }
}
BENCHMARK(LoadDir)->Unit(benchmark::kMillisecond);

void Tokenizer(benchmark::State& state) {
    const auto paths = files();
    for (auto _ : state) benchmark::DoNotOptimize(read_and_tokenize(paths));
}
BENCHMARK(Tokenizer)->Unit(benchmark::kMillisecond);

#if ZORVA_BENCH_LENSFUN
void LensfunLoad(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(lensfun_load());
}
BENCHMARK(LensfunLoad)->Unit(benchmark::kMillisecond);
#endif

// Every model name of every profile, with its maker: what a photo's metadata would ask for.
std::vector<std::pair<std::string, std::string>> lens_names(const LensDb& db) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& p : db.lenses)
        for (const auto& m : p.models) out.emplace_back(p.maker, m);
    return out;
}

void FindLens(benchmark::State& state) {
    const auto loaded = LensDb::load_dir(DIR);
    if (!loaded) {
        state.SkipWithError("the lens database did not load");
        return;
    }
    const LensDb& db = loaded->db;
    const auto names = lens_names(db);
    std::size_t found = 0;
    double total = 0;
    for (auto _ : state) {
        found = 0;
        total += seconds([&] {
            for (const auto& [maker, model] : names) found += db.find_lens(maker, model, nullptr) != nullptr;
        });
    }
    state.counters["names"] = static_cast<double>(names.size());
    state.counters["found"] = static_cast<double>(found);
    state.counters["us_per_name"] = total / static_cast<double>(state.iterations()) / static_cast<double>(names.size()) * 1e6;
}
BENCHMARK(FindLens)->Unit(benchmark::kMillisecond);

#if ZORVA_BENCH_LENSFUN
void LensfunFindLenses(benchmark::State& state) {
    const auto loaded = LensDb::load_dir(DIR);
    lfDatabase lf;
    if (!loaded || !lf.LoadDirectory(DIR.c_str())) {
        state.SkipWithError("the lens database did not load");
        return;
    }
    const auto names = lens_names(loaded->db);
    std::size_t found = 0;
    double total = 0;
    for (auto _ : state) {
        found = 0;
        total += seconds([&] {
            for (const auto& [maker, model] : names) {
                const lfLens** list = lf.FindLenses(nullptr, maker.c_str(), model.c_str());
                found += list != nullptr;
                lf_free(list);
            }
        });
    }
    state.counters["names"] = static_cast<double>(names.size());
    state.counters["found"] = static_cast<double>(found);
    state.counters["us_per_name"] = total / static_cast<double>(state.iterations()) / static_cast<double>(names.size()) * 1e6;
}
BENCHMARK(LensfunFindLenses)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
