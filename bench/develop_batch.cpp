// Settings carried to 10,000 photos at once, each command beside its peer in the same run:
// applying the same patch with apply_partial and sanitising each of the same 10,000
// documents alone (target: each command within 3x).
// - "develop.paste" of the default copy groups onto every photo;
// - "develop.sync" of the active photo's default groups to the selection;
// - "preset.apply" of a preset at amount 50 to the selection.
// Ratio counters are the command over its peer, in per cent, from the medians of both.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "timing.h"
#include "zorva/develop/presets.h"
#include "zorva/engine/session.h"

namespace {

namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace model = zorva::develop::presets;
using nlohmann::json;
using zorva::develop::settings::DevelopSettings;
using zorva::engine::Session;

constexpr std::uint64_t PHOTOS = 10'000;
constexpr int ROUNDS = 5;

// 10,000 edited photos, all selected, photo 1 active; a user preset "look".
std::unique_ptr<Session> library() {
    auto s = std::make_unique<Session>();
    for (std::uint64_t id = 1; id <= PHOTOS; ++id) {
        const std::string name = "IMG_" + std::to_string(id) + ".JPG";
        auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file("/Volumes/Photos/2026/" + name), name, "JPG",
                                   6000, 4000, "2026-09-28T09:30:00");
        auto d = *p.develop;
        d.light.exposure = double(id % 40) / 10 - 2;
        d.light.contrast = double(id % 50);
        d.color.vibrance = double(id % 30);
        p.develop = zm::SharedSettings(d);
        (void)s->library.catalog.apply(zo::AddPhoto{std::move(p)});
        s->library.view.selection.push_back(zm::PhotoId{id});
    }
    s->library.view.active = zm::PhotoId{1};
    auto look = *s->library.catalog.find_photo(zm::PhotoId{1})->develop;
    look.light.exposure = 0.7;
    look.grain().amount = 25;
    s->library.presets.presets.push_back(
        model::Preset::from_settings("look", "Look", "Mine", look, model::default_copy()));
    return s;
}

// The peer: the patch applied to every photo's document and sanitised, nothing stored.
double peer(const Session& s, const json& patch, double t) {
    return bench::seconds_of(true, [&] {
        for (std::uint64_t id = 1; id <= PHOTOS; ++id) {
            auto doc = model::apply_partial(*s.library.catalog.find_photo(zm::PhotoId{id})->develop, patch, t);
            if (doc) doc->sanitize();
            benchmark::DoNotOptimize(doc);
        }
    });
}

void compare(benchmark::State& state, const char* command, const json& params, auto patch_of, double t) {
    auto s = library();
    if (std::string_view(command) == "develop.paste") (void)s->execute("develop.copy", json::object());
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            const json patch = patch_of(*s);
            theirs.push_back(peer(*s, patch, t));
            ours.push_back(bench::seconds_of(true, [&] {
                auto r = s->execute(command, params);
                if (!r) state.SkipWithError(r.error().message().c_str());
            }));
            s->library.queued.clear();
        }
    }
    state.counters["command_ms"] = bench::median(ours) * 1e3;
    state.counters["apply_partial_ms"] = bench::median(theirs) * 1e3;
    state.counters["ratio_percent"] = 100.0 * bench::median(ours) / bench::median(theirs);
}

json default_groups_of(const Session& s) {
    return model::extract_groups(*s.library.catalog.find_photo(zm::PhotoId{1})->develop, model::default_copy());
}

void BM_Paste(benchmark::State& state) {
    compare(state, "develop.paste", json::object(), [](const Session& s) { return s.develop_clipboard->get(); }, 1.0);
}

void BM_Sync(benchmark::State& state) { compare(state, "develop.sync", json::object(), default_groups_of, 1.0); }

void BM_PresetApply(benchmark::State& state) {
    compare(state, "preset.apply", {{"id", "look"}, {"amount", 50}},
            [](const Session& s) { return s.library.presets.presets.back().settings.get(); }, 0.5);
}

BENCHMARK(BM_Paste)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sync)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresetApply)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
