// "develop.set" on a library of 100,000 photos, each beside its peer in the same run:
// - one move of a slider drag (inside an interaction, a change in memory) beside writing
//   the same control into a copy of the document and sanitising it (target: within 3x);
// - a committed set with its journal append (one synced write) beside appending the same
//   operation record to the journal alone (target: within 1.5x).
// Ratio counters are the first over the second, in per cent, from the medians of both.
//
// Journal files go to ./bench-develop-files (the current folder's disk).

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "timing.h"
#include "zorva/catalog/journal/journal.h"
#include "zorva/catalog/store/fs_store.h"
#include "zorva/develop/control_keys.h"
#include "zorva/engine/session.h"

namespace {

namespace fs = std::filesystem;
namespace zc = zorva::catalog;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace controls = zorva::develop::controls;
using nlohmann::json;
using zorva::engine::Session;

constexpr std::uint64_t PHOTOS = 100'000;

Session& session() {
    static std::unique_ptr<Session> s = [] {
        auto made = std::make_unique<Session>();
        for (std::uint64_t id = 1; id <= PHOTOS; ++id) {
            const std::string name = "IMG_" + std::to_string(id) + ".CR3";
            auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file("/Volumes/Photos/2026/" + name), name, "CR3",
                                       6000, 4000, "2026-09-28T09:30:00");
            p.kind = zm::MediaKind::Raw;
            (void)made->library.catalog.apply(zo::AddPhoto{std::move(p)});
        }
        made->library.view.active = zm::PhotoId{1};
        made->library.view.selection = {zm::PhotoId{1}};
        return made;
    }();
    return *s;
}

using bench::median;
using bench::seconds_of;

json set_exposure(int i) { return {{"control", "light.exposure"}, {"value", (i % 200) * 0.01}}; }

void BM_MoveVersusControlsSet(benchmark::State& state) {
    Session& s = session();
    std::vector<double> move, plain;
    int i = 0;
    for (auto _ : state) {
        (void)s.execute("develop.beginInteraction", {{"label", "Exposure"}});
        for (int k = 0; k < 2000; ++k, ++i) {
            const auto params = set_exposure(i);
            move.push_back(seconds_of(true, [&] { benchmark::DoNotOptimize(s.execute("develop.set", params)); }));
            const auto& doc = *s.library.catalog.find_photo(zm::PhotoId{1})->develop;
            plain.push_back(seconds_of(true, [&] {
                auto copy = doc;
                controls::set(copy, "light.exposure", params["value"].get<double>());
                copy.sanitize();
                benchmark::DoNotOptimize(copy);
            }));
        }
        (void)s.execute("develop.cancelInteraction", json::object());
    }
    state.counters["move_us"] = median(move) * 1e6;
    state.counters["controls_set_us"] = median(plain) * 1e6;
    state.counters["ratio_percent"] = 100.0 * median(move) / median(plain);
}

void BM_CommittedSetVersusJournalAppend(benchmark::State& state) {
    Session& s = session();
    const fs::path dir = fs::current_path() / "bench-develop-files";
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto opened = zc::journal::Journal::open(std::make_unique<zc::store::FsStore>(dir));
    if (!opened) {
        state.SkipWithError(opened.error().message().c_str());
        return;
    }
    auto& journal = opened->journal;
    std::vector<double> committed, alone;
    int i = 0;
    for (auto _ : state) {
        for (int k = 0; k < 100; ++k, ++i) {
            const auto params = set_exposure(i);
            s.library.queued.clear();
            std::vector<zc::Op> record;
            committed.push_back(seconds_of(false, [&] {
                (void)s.execute("develop.set", params);
                (void)journal.append(s.library.queued);
                record = std::move(s.library.queued);
                s.library.queued.clear();
            }));
            alone.push_back(seconds_of(false, [&] { (void)journal.append(record); }));
        }
    }
    state.counters["committed_ms"] = median(committed) * 1e3;
    state.counters["append_ms"] = median(alone) * 1e3;
    state.counters["ratio_percent"] = 100.0 * median(committed) / median(alone);
    fs::remove_all(dir);
}

BENCHMARK(BM_MoveVersusControlsSet)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommittedSetVersusJournalAppend)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
