// Benchmarks of photo loading (zorva_engine::files).
//
//   load_*        the synthetic 24-megapixel (6000 x 4000) 14-bit uncompressed CFA DNG of
//                 bench_raw turned into a linear Rec. 2020 source by files::load_bytes from its
//                 bytes in memory, at 512 pixels (binned), 2560 pixels (binned) and full size
//                 (AHD), on all threads.
//   dcraw_emu_*   LibRaw's dcraw_emu on the same file in the same run: half size (-h) and full
//                 size with AHD (-q 3), each writing a TIFF to standard output (-T -Z -), run as a
//                 process with its own OpenMP threads: its times include reading the file.
//                 Targets: load_512 within 0.5x the half-size run, load_full within 1.0x of -q 3.
//
//   build-*/libs/engine/bench_photo_loading --benchmark_min_time=2
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "dng24.h"
#include "zorva/base/parallel.h"
#include "zorva/engine/files/load.h"

namespace {

namespace files = zorva::engine::files;

void load(benchmark::State& state, std::uint64_t max_side) {
    const auto& bytes = bench::dng24::dng_files().uncompressed;
    for (auto _ : state) {
        auto r = files::load_bytes(bytes, max_side);
        if (!r) {
            state.SkipWithError(r.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(r->picture.pixels().data());
    }
    state.counters["threads"] = static_cast<double>(zorva::base::concurrency());
}

void load_512(benchmark::State& s) { load(s, 512); }
void load_2560(benchmark::State& s) { load(s, 2560); }
void load_full(benchmark::State& s) { load(s, files::FULL_SIZE); }

void dcraw_emu(benchmark::State& state, const std::string& args) {
    if (!std::filesystem::exists("/usr/bin/dcraw_emu")) {
        state.SkipWithError("dcraw_emu missing: install libraw-bin");
        return;
    }
    const std::string cmd =
        "/usr/bin/dcraw_emu " + args + " '" + bench::dng24::dng_files().uncompressed_path().string() + "' > /dev/null 2>&1";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError(("failed: " + cmd).c_str());
}

void dcraw_emu_half(benchmark::State& s) { dcraw_emu(s, "-h -T -Z -"); }
void dcraw_emu_ahd(benchmark::State& s) { dcraw_emu(s, "-q 3 -T -Z -"); }

BENCHMARK(load_512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(dcraw_emu_half)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(load_2560)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(load_full)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(dcraw_emu_ahd)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
