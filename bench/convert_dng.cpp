// "photo.convertToDng" of a synthetic 60 MP raw (the colour chart with sensor noise, 9504 x
// 6336, 14-bit, lossless JPEG tiles, named IMG.CR2) against its own parts run bare on the
// same bytes in memory: decode, write_dng with the conversion's options, decode again.
// Target: the command within 1.15 x the bare parts (it adds reading the file, comparing the
// samples, writing and reading back the DNG and the catalog step; no copy of the image).
// BM_DiskPart times what the command adds on the disk alone: reading the raw and placing a
// DNG of the same size (written, synced, read back, put under a free name). The CPU column is
// the whole process's, the fairer figure on a machine that other work keeps busy.
//
//   build/libs/engine/bench_convert_dng
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "colour_chart.h"
#include "scratch_dir.h"
#include "zorva/catalog/catalog.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/engine/files/read.h"
#include "zorva/engine/cmd/develop/convert.h"
#include "zorva/engine/session.h"
#include "zorva/raw/dngwrite.h"
#include "zorva/raw/probe.h"

using zorva::engine::UndoSteps;

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;

namespace {

constexpr std::size_t WIDTH = 9504;
constexpr std::size_t HEIGHT = 6336;
// The raw, the DNG and the read-back copy that lives while it is placed.
constexpr std::uint64_t SCRATCH_CAP = std::uint64_t{600} << 20;

struct Raw {
    bench::ScratchDir dir{"bench-convert-dng"};
    fs::path path = dir / "IMG.CR2";
    std::vector<std::uint8_t> bytes;

    Raw() {
        auto written = zorva::raw::dngwrite::write_dng(zorva_test::chart::raw_chart(WIDTH, HEIGHT, 6.0), {});
        if (!written) {
            std::fprintf(stderr, "chart raw: %s\n", std::string(written.error().message()).c_str());
            std::abort();
        }
        bytes = std::move(*written);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) std::abort();
    }
};

Raw& raw() {
    static Raw made;
    return made;
}

void BM_ConvertCommand(benchmark::State& state) {
    auto& r = raw();
    zorva::engine::Session s;
    auto photo = zm::Photo::create(zm::PhotoId{1}, zm::Source::file(r.path.string()), "IMG.CR2", "CR2", WIDTH, HEIGHT,
                                   "2026-09-28T09:30:00");
    photo.kind = zm::MediaKind::Raw;
    if (!s.library.catalog.apply(zorva::catalog::ops::AddPhoto{photo})) std::abort();
    s.library.view.selection = {zm::PhotoId{1}};
    s.library.view.active = zm::PhotoId{1};
    for (auto _ : state) {
        auto out = s.execute("photo.convertToDng", nlohmann::json::object());
        if (!out || (*out)["converted"].size() != 1) {
            state.SkipWithError(out ? (*out)["skipped"].dump().c_str() : out.error().message().c_str());
            break;
        }
        state.PauseTiming();
        r.dir.stop_above(SCRATCH_CAP);
        fs::remove((*out)["converted"][0]["path"].get<std::string>());
        if (!UndoSteps{s}.undo()) std::abort();
        state.ResumeTiming();
    }
    state.counters["MP"] = static_cast<double>(WIDTH * HEIGHT) / 1e6;
}

void BM_DecodeWriteDecode(benchmark::State& state) {
    auto& r = raw();
    for (auto _ : state) {
        auto decoded = zorva::raw::decode(r.bytes);
        if (!decoded) {
            state.SkipWithError(std::string(decoded.error().message()).c_str());
            break;
        }
        auto dng = zorva::engine::cmd::convert::lossless_dng(*decoded, std::string());
        if (!dng) {
            state.SkipWithError(dng.error().message.c_str());
            break;
        }
        auto again = zorva::raw::decode(*dng);
        benchmark::DoNotOptimize(again);
    }
    state.counters["MP"] = static_cast<double>(WIDTH * HEIGHT) / 1e6;
}

void BM_DiskPart(benchmark::State& state) {
    auto& r = raw();
    auto decoded = zorva::raw::decode(r.bytes);
    if (!decoded) std::abort();
    const auto dng = zorva::engine::cmd::convert::lossless_dng(*decoded, std::string());
    if (!dng) std::abort();
    decoded = {};
    const std::string_view dng_bytes(reinterpret_cast<const char*>(dng->data()), dng->size());
    for (auto _ : state) {
        auto read = zorva::engine::files::read_file(r.path.string());
        if (!read) std::abort();
        benchmark::DoNotOptimize(read->data());
        auto placed = zorva::fsx::write_new_unique(
            zorva::engine::cmd::convert::dng_names(r.dir.path(), "IMG"), dng_bytes);
        if (!placed) std::abort();
        state.PauseTiming();
        fs::remove(*placed);
        state.ResumeTiming();
    }
    state.counters["DNG_MB"] = static_cast<double>(dng->size()) / 1e6;
}

BENCHMARK(BM_ConvertCommand)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(4);
BENCHMARK(BM_DecodeWriteDecode)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(4);
BENCHMARK(BM_DiskPart)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
