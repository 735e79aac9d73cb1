// "mask.brushStroke" on a library in a folder, every command's record appended to its log
// with fsync. Each case runs beside its floor in the same run: the compact text of the
// document the case leaves, plus one record holding that document appended to a log of its
// own with fsync. Target: each case within 2x its floor (ratio_percent at most 200); a frame
// at 60 Hz is 16.7 ms.
//
//   EmptyPhoto      one stroke of 10,000 points with pressure into a photo without masks
//   FiftiethStroke  the same into a brush mask already holding 49 such strokes
//   TaperedJoin     a joined stroke whose size change makes the full 64 pieces
//   UndoRedo        "edit.undo" then "edit.redo" of that join
//   LargeDocument   one stroke into a document of 5,000,000 points (500 strokes of 10,000),
//                   with the peak resident memory the command adds (peak_mib)
//
// Files go to a scratch folder below the temporary folder, removed however the run ends.

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "scratch_dir.h"
#include "timing.h"
#include "zorva/catalog/journal/journal.h"
#include "zorva/catalog/store/fs_store.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/write.h"

namespace {

namespace zc = zorva::catalog;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace ds = zorva::develop::settings;
using bench::median;
using bench::seconds_of;
using nlohmann::json;
using zorva::engine::Session;

constexpr std::size_t POINTS = 10'000;
constexpr double FRAME_MS = 1000.0 / 60.0;
constexpr std::uint64_t SCRATCH_CAP = std::uint64_t{12} << 30;

std::size_t status_bytes(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(f, line))
        if (line.rfind(k, 0) == 0) return std::stoull(line.substr(k.size())) * 1024;
    return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A wavy stroke of POINTS points starting at height y, with a pen pressure for each.
json stroke_params(double y) {
    json points = json::array(), pressure = json::array();
    for (std::size_t i = 0; i < POINTS; ++i) {
        const double t = static_cast<double>(i) / POINTS;
        points.push_back({0.05 + 0.9 * t, y + 0.02 * std::sin(t * 40)});
        pressure.push_back(0.5 + 0.5 * std::sin(t * 7));
    }
    return {{"points", points}, {"pressure", pressure}, {"size", 0.03}};
}

ds::BrushStroke stroke_of(const json& params) {
    ds::BrushStroke s;
    for (const auto& p : params["points"]) s.points.push_back({p[0].get<double>(), p[1].get<double>()});
    for (const auto& p : params["pressure"]) s.pressure.push_back(p.get<float>());
    return s;
}

// A document whose one brush mask holds `strokes` strokes like those the cases paint.
ds::DevelopSettings with_strokes(std::size_t strokes) {
    ds::DevelopSettings doc;
    if (strokes == 0) return doc;
    ds::BrushShape brush;
    const auto one = stroke_of(stroke_params(0.5));
    brush.strokes.assign(strokes, one);
    ds::Mask m;
    m.id = 1;
    m.components.push_back({std::nullopt, ds::MaskOp::Add, false, ds::MaskShape{std::move(brush)}});
    doc.masks.push_back(std::move(m));
    return doc;
}

// A library in a scratch folder, a photo for each round, and a log of its own for the floor.
struct Bench {
    bench::ScratchDir dir{"bench-mask-brush"};
    Session session;
    zm::PhotoId photo{0};
    std::optional<zc::journal::Journal> floor_log;

    bool open(benchmark::State& state) {
        std::filesystem::create_directories(dir / "library");
        std::filesystem::create_directories(dir / "floor");
        if (auto opened = zorva::engine::LibraryFiles{session}.open_library(dir / "library", false); !opened) {
            state.SkipWithError(opened.error().message().c_str());
            return false;
        }
        auto log = zc::journal::Journal::open(std::make_unique<zc::store::FsStore>(dir / "floor"));
        if (!log) {
            state.SkipWithError(log.error().message().c_str());
            return false;
        }
        floor_log = std::move(log->journal);
        return true;
    }

    // A new photo holding the document, active, its history empty and its record written
    // before timing starts: the photos of earlier rounds keep their steps.
    void reset(const ds::DevelopSettings& doc, std::optional<std::uint32_t> selected) {
        photo = zm::PhotoId{photo.value + 1};
        auto p = zm::Photo::create(photo, zm::Source::file("/p/" + std::to_string(photo.value) + ".dng"), "p.dng",
                                   "DNG", 6000, 4000, "2026-09-28T09:30:00");
        p.develop = zm::SharedSettings(doc);
        (void)session.apply_system(zo::AddPhoto{std::move(p)});
        (void)zorva::engine::LibraryFiles{session}.persist();
        session.library.view.active = photo;
        session.library.view.selection = {photo};
        session.library.stacks.undo.clear();
        session.library.stacks.redo.clear();
        session.library.active_mask = selected;
    }

    // The floor of the document the photo holds now.
    double floor_seconds() {
        const auto doc = *session.library.catalog.find_photo(photo)->develop;
        const std::vector<zc::Op> record{zo::SetDevelop{photo, zm::SharedSettings(doc), "Brush", "now"}};
        const double seconds = seconds_of(false, [&] {
            benchmark::DoNotOptimize(zorva::json::to_text(doc));
            (void)floor_log->append(record);
        });
        dir.stop_above(SCRATCH_CAP);
        return seconds;
    }
};

void report(benchmark::State& state, const std::vector<double>& cases, const std::vector<double>& floors) {
    state.counters["case_ms"] = median(cases) * 1e3;
    state.counters["floor_ms"] = median(floors) * 1e3;
    state.counters["frame_ms"] = FRAME_MS;
    state.counters["ratio_percent"] = 100.0 * median(cases) / median(floors);
}

// One stroke into a document of `strokes` strokes, `rounds` times.
void stroke_into(benchmark::State& state, std::size_t strokes, int rounds, bool peak) {
    Bench b;
    if (!b.open(state)) return;
    const auto start = with_strokes(strokes);
    const auto params = stroke_params(0.3);
    std::vector<double> cases, floors;
    double peak_bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < rounds; ++i) {
            b.reset(start, strokes ? std::optional<std::uint32_t>(1) : std::nullopt);
            reset_peak();
            const auto before = status_bytes("VmRSS");
            cases.push_back(seconds_of(false, [&] { benchmark::DoNotOptimize(b.session.execute("mask.brushStroke", params)); }));
            peak_bytes = std::max(peak_bytes, static_cast<double>(status_bytes("VmHWM") - std::min(before, status_bytes("VmHWM"))));
            floors.push_back(b.floor_seconds());
        }
    }
    report(state, cases, floors);
    if (peak) state.counters["peak_mib"] = peak_bytes / (1 << 20);
}

void BM_EmptyPhoto(benchmark::State& state) { stroke_into(state, 0, 20, false); }
void BM_FiftiethStroke(benchmark::State& state) { stroke_into(state, 49, 10, false); }
void BM_LargeDocument(benchmark::State& state) { stroke_into(state, 500, 3, true); }

// The join to the last of 49 strokes and its undo and redo.
void joins(benchmark::State& state, bool undo_redo) {
    Bench b;
    if (!b.open(state)) return;
    const auto start = with_strokes(49);
    // From size 0.03 to 0.001: 70 pieces by size, held at 64.
    const json params = {{"points", {{0.5, 0.5}, {0.6, 0.6}}}, {"connect", true}, {"size", 0.001}};
    std::vector<double> cases, floors;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            b.reset(start, 1);
            const double join = seconds_of(false, [&] { benchmark::DoNotOptimize(b.session.execute("mask.brushStroke", params)); });
            if (undo_redo) {
                cases.push_back(seconds_of(false, [&] {
                    benchmark::DoNotOptimize(b.session.execute("edit.undo", json::object()));
                    benchmark::DoNotOptimize(b.session.execute("edit.redo", json::object()));
                }));
            } else {
                cases.push_back(join);
            }
            floors.push_back(b.floor_seconds());
        }
    }
    const auto& shape = b.session.library.catalog.find_photo(b.photo)->develop->masks.at(0).components.at(0).shape;
    state.counters["strokes"] = static_cast<double>(std::get<ds::BrushShape>(shape.value).strokes.size());
    report(state, cases, floors);
}

void BM_TaperedJoin(benchmark::State& state) { joins(state, false); }
void BM_UndoRedo(benchmark::State& state) { joins(state, true); }

BENCHMARK(BM_EmptyPhoto)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiftiethStroke)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TaperedJoin)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoRedo)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeDocument)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
